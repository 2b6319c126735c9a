#include "certified/library_errors.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/rand48.hpp"

namespace {

using namespace certified::library_errors;

// The error of a double result against the long double reference, in ulps of the
// reference's binade (the spacing of doubles there, 2^-1074 below the normal range).
double ulps(double result, long double reference) {
  int exponent = 0;
  std::frexp(static_cast<double>(reference), &exponent);
  const long double ulp = std::ldexp(1.0L, std::max(exponent - 53, -1074));
  return static_cast<double>(std::fabs(static_cast<long double>(result) - reference) / ulp);
}

// Every bound rests on these facts about this machine's C library (certified/library_errors.hpp),
// so each is checked on a million sampled arguments of the kinds the programs pass,
// against the 64-bit-mantissa long double functions (their own error, about 2^-64
// relative, is far inside every tolerance): the relative errors the bounds take, the
// exact zeros of exp's tail, and the documented figures themselves (0.54 ulp for pow,
// 0.511 for exp, 0.52 for log) as the largest error seen. The samples are fixed (seed
// 99), so the test fails only if the library changes.
TEST(LibraryErrors, PowExpAndLogWithinTheirFigures) {
  core::Rand48 gen;
  gen.srand48(99);
  int pow_failures = 0, exp_failures = 0, log_failures = 0, tail_failures = 0;
  double pow_ulps = 0.0, exp_ulps = 0.0, log_ulps = 0.0;
  for (int k = 0; k < 1000000; ++k) {
    // pow(d2, 0.5) of a squared distance, and pow(a, 2) and pow(a, 0.5) of a distance.
    const double d2 = std::ldexp(gen.drand48() + 0.5, static_cast<int>(gen.drand48() * 80) - 40);
    const long double root = std::sqrt(static_cast<long double>(d2));
    pow_failures += std::fabs(std::pow(d2, 0.5) - root) > pow_error * root;
    pow_ulps = std::max(pow_ulps, ulps(std::pow(d2, 0.5), root));
    const long double square = static_cast<long double>(d2) * d2;
    pow_failures += std::fabs(std::pow(d2, 2.0) - square) > pow_error * square;
    pow_ulps = std::max(pow_ulps, ulps(std::pow(d2, 2.0), square));
    // exp of a kernel exponent, normal and subnormal results.
    const double x = -745.0 * gen.drand48();
    const long double e = std::exp(static_cast<long double>(x));
    exp_failures += std::fabs(std::exp(x) - e) > exp_error * e + 0x1p-1074L;
    exp_ulps = std::max(exp_ulps, ulps(std::exp(x), e));
    const double far = exp_zero_below - 400.0 * gen.drand48();
    const double zero = std::exp(far);
    tail_failures += !(zero == 0.0 && !std::signbit(zero));
    // log of a scale.
    const double sigma = std::ldexp(gen.drand48() + 0.5, static_cast<int>(gen.drand48() * 800) - 400);
    const long double l = std::log(static_cast<long double>(sigma));
    log_failures += std::fabs(std::log(sigma) - l) > log_error * std::fabs(l);
    if (l != 0.0L) log_ulps = std::max(log_ulps, ulps(std::log(sigma), l));
  }
  EXPECT_EQ(pow_failures, 0);
  EXPECT_EQ(exp_failures, 0);
  EXPECT_EQ(log_failures, 0);
  EXPECT_EQ(tail_failures, 0);
  EXPECT_EQ(std::exp(exp_zero_below), 0.0);
  EXPECT_LE(pow_ulps, 0.54);
  EXPECT_LE(exp_ulps, 0.511);
  EXPECT_LE(log_ulps, 0.52);
}

}  // namespace
