#include "line/certified_scale.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "certified/avx2.hpp"
#include "certified/floating_point.hpp"
#include "certified/library_errors.hpp"
#include "certified/rounding.hpp"
#include "certified/unrolled_sum.hpp"
#include "core/numeric.hpp"

// ---------------------------------------------------------------------------------
// The bound B on |g_F - g_E|: derivation
//
// Notation. u = 2^-53, gamma(m) = m u / (1 - m u), taken as 1.0001 m u (m <= 3 * 10^5).
// fl(.) is IEEE round to nearest: for +, -, *, / and fma, fl(x op y) = (x op y)(1 + d)
// + h with |d| <= u, |h| <= 2^-1075, h = 0 when the result is normal and for every sum
// (a subnormal sum is exact). n = nn, indices l = 0 .. n - 1, w_l = eta(l) addsign[l] /
// bn and o_l = 1 - eta(l) the step tables' doubles (0 <= o_l <= 1, checked),
// P_l = prod_{j=l+1}^{n-1} o_j and a_l = |w_l| P_l, in real arithmetic.
//
// Assumptions about this machine's C library, as certified/library_errors.hpp states them:
//  (A1) exp: E_g = exp_error relative, plus 2^-1074 absolute for subnormal results; and
//       exp(x) = +0 exactly for x <= exp_zero_below = -745.2.
//  (A2) pow: E_p = pow_error relative for normal results, 2^-1074 absolute for
//       subnormal ones, and +inf where the power overflows.
// The processor: IEEE binary64 with AVX2 and FMA, round to nearest, no flush to zero and
// no denormals are zero (certified::fast_path_mode, checked when the fast form is made).
// The fast exp: certified::scaled_exp, 2^SC e^x within E_m = 3e-11 relative while the result
// is normal (its derivation is beside it). The exp kernels always run scaled, SC = 600;
// the identical kernels need no exp and run unscaled, SC = 0.
//
// 1. The kernel values. The plain side's k_E,l is K(quotient(|xx - x_l|, bn)).
//    kernel1 with alpha1 = 1 skips pow, so k_E = exp(q) with q = quotient(-quotient(|xx
//    - x_l|, bn), alpha2); the fast side forms the same q by the same correctly rounded
//    operations, so only exp differs. With alpha2 > 0 (checked), q <= 0. A term with
//    q < -747 is masked: k_F = 0, and k_E = +0 by (A1). Every other term has 2^600 e^q
//    >= 2^-478, a normal scaled exp, K = 2^600 k_F with k_F = e^q (1 + e_m), and k_E =
//    e^q (1 + e_g) + h_g. So |k_E - k_F| <= rho k_F + tau with
//      rho = 1.02 (E_g + E_m)   (covers the division by 1 - E_m),   tau = 2^-1074,
//    and k_E <= (1 + rho) k_F + tau.
//    kernel1 with alpha1 = 2 (gaussian): with a = quotient(|xx - x_l|, bn), the same
//    double on both sides, the plain side forms q_E = quotient(-pow(a, 2), alpha2) and
//    the fast side q_F = quotient(-(a * a), alpha2): by (A2) and three roundings, |q_E -
//    q_F| <= 1.01 (E_p + 3u) |Q| + 2^-1000 with Q = -a^2 / alpha2 (the absolute part for
//    a subnormal square, with alpha2 >= 2^-60, checked; an overflowing square is -inf
//    on both sides). A term with q_F < -747 is masked; then q_E < -746.99 and k_E = +0
//    by (A1). Every other term has |Q| <= 747.75, so |q_E - q_F| <= x = 747.75 * 1.01
//    (E_p + 3u) + 2^-1000, and e^{q_E} = e^{q_F} e^t with |t| <= x:
//      rho = 1.02 (expm1(x) (1 + E_g) + E_g + E_m),   tau = 2^-1074.
//    The identical kernels call the very function the plain side calls with the very
//    argument: k_F = k_E, rho = tau = 0 (bounds below use |k|, as k may be negative).
//
// 2. The plain recursion V' = fl(fl(k w) + fl(o V)), from V = 0, against the real sum
//    G_E = sum_l k_E,l w_l P_l: unrolled, term l carries 2 + 2 (n - 1 - l) rounding
//    factors, and each step adds at most two absolute 2^-1075 (its two products), carried
//    on by factors <= prod o (1 + u)^2 <= 1.01:
//      |g_E - G_E| <= sum_l |k_E,l| a_l gamma(2 (n - l)) + 1.01 n 2^-1074.
//    With step 1, |G_E - G_F| <= sum_l (rho |k_F,l| + tau) a_l for G_F = sum_l k_F,l w_l P_l.
//
// 3. The fast sum. Once per record: D_{n-1} = 1, D_{l-1} = fl(o_l D_l) (n - 1 - l
//    roundings), c_l = fl(w_l D_l) (one more), and per run r of m_r equal states C_r = the
//    sum of its c_l in index order (m_r - 1 more at most). Every nonzero D_l and c_l is
//    checked to be >= 2^-1000 (certified::unrolled_sum, whose P_l is this D_l), so these
//    roundings are relative: c_l = w_l P_l (1 + t),
//    |t| <= gamma(n - l), and a_l <= 1.000001 |c_l|. Per point: the products K_r C_r
//    (fma or product and sum) and a sum over the R runs padded to R' (a multiple of 8;
//    the padding adds exact zeros) in any order, each term through at most R' roundings.
//    So term l carries at most N_l = (n - l) + m_r + R' rounding factors, and a product
//    may underflow (2^-1075 each, R' of them). The sum is unscaled by 2^-SC, a product
//    by a power of two, exact or within 2^-1075 where the result is subnormal:
//      |g_F - G_F| <= sum_l |k_F,l| a_l gamma(N_l) + (R' 2^-SC + 1) 2^-1075.
//
// 4. Together, with |k_E| <= (1 + rho) |k_F| + tau:
//      |g_F - g_E| <= sum_r |k_F,r| beta_r + A,
//      beta_r = sum over the run of beta_l,
//      beta_l = 1.000001 |c_l| (rho + gamma(N_l) + (1 + rho) gamma(2 (n - l))),
//      A = (1.02 (sum_l |c_l| + n) + R' + 2) 2^-1074,
//    A holding the absolute parts: tau's, (1 + rho)(1 + gamma) tau a_l <= 1.02 |c_l|
//    2^-1074 per term; the plain side's 1.01 n 2^-1074; the fast products' R' 2^-1075
//    (unscaled; scaled they shrink by 2^-600) and the unscaling's 2^-1075. beta_l
//    and beta_r are formed once per record (about m_r + 10 roundings, relative, as every
//    term is >= 0); per point S_B = sum_r |K_r| beta_r (R' more, all terms >= 0). For
//    n <= 10^5 these are below 2^-30 relative together, so
//      B = fl(fl(S_B (1 + 2^-30)) 2^-SC) + 2 A
//    is a bound; the second A covers the unscaling of S_B and the rounding of the final
//    sum (a sum is exact where subnormal, and else its rounding is below u (2 S_B)).
//    A point with a non-finite coordinate, sum or bound gives no claim.
// ---------------------------------------------------------------------------------

namespace line {

namespace {

using namespace certified::rounding;         // unit u, E_m, the mask and the scaling
using namespace certified::library_errors;  // E_p, E_g
constexpr int padding = 8;
constexpr int longest_record = 100000;

double gamma(double m) { return 1.0001 * m * unit; }

}  // namespace

std::optional<FastLearnedScale> FastLearnedScale::make(FastKernel kernel, const core::Settings& settings,
                                                       const core::Record<1>& record,
                                                       const core::StepTables& tables, int nn,
                                                       double bound_factor) {
  const std::span<const double> x = record.x();
  if (!certified::cpu_has_avx2() || !certified::fast_path_mode()) return std::nullopt;
  if (nn < 0 || nn > longest_record || nn > record.size() || nn > tables.size())
    return std::nullopt;
  if (!(settings.bn > 0.0) || !std::isfinite(settings.bn)) return std::nullopt;
  if (kernel != FastKernel::identical &&
      (settings.alpha1 != (kernel == FastKernel::exponential ? 1.0 : 2.0) || !(settings.alpha2 >= 0x1p-60) ||
       !std::isfinite(settings.alpha2)))
    return std::nullopt;
  if (!(bound_factor >= 1.0)) return std::nullopt;
  for (int l = 0; l < nn; ++l)
    if (!std::isfinite(x[l])) return std::nullopt;
  const std::optional<certified::UnrolledSum> unrolled = certified::unrolled_sum(tables, nn, 0.0);
  if (!unrolled || !unrolled->coefficients_normal) return std::nullopt;
  const std::vector<double>& c = unrolled->coefficient;

  // The runs of equal states among the first nn entries.
  const int runs = record.runs_below(nn);
  const int padded = (runs + padding - 1) / padding * padding;

  FastLearnedScale fast;
  fast.kernel_ = kernel;
  fast.settings_ = settings;
  fast.runs_ = runs;
  fast.factor_ = bound_factor;
  fast.state_.assign(padded, 0.0);
  fast.coefficient_.assign(padded, 0.0);
  fast.bound_coefficient_.assign(padded, 0.0);
  double rho = 0.0;
  if (kernel == FastKernel::exponential) rho = 1.02 * (exp_error + fast_exp_error);
  if (kernel == FastKernel::gaussian) {
    const double exponent_difference = 747.75 * 1.01 * (pow_error + 3.0 * unit) + 0x1p-1000;
    rho = 1.02 * (std::expm1(exponent_difference) * (1.0 + exp_error) + exp_error + fast_exp_error);
  }
  double magnitude = 0.0;  // sum of |c_l|
  for (int r = 0; r < runs; ++r) {
    const int start = record.runs()[r].start;
    const int end = std::min(record.runs()[r].end, nn);
    const int length = end - start;
    double coefficient = 0.0;
    double bound = 0.0;
    for (int l = start; l < end; ++l) {
      coefficient = coefficient + c[l];
      const double n_l = static_cast<double>(nn - l) + length + padded;
      bound = bound + 1.000001 * std::fabs(c[l]) *
                          (rho + gamma(n_l) + (1.0 + rho) * gamma(2.0 * (nn - l)));
      magnitude = magnitude + std::fabs(c[l]);
    }
    fast.state_[r] = x[start];
    fast.coefficient_[r] = coefficient;
    fast.bound_coefficient_[r] = bound;
  }
  const double units = std::ceil(1.02 * (magnitude + nn) + padded + 2.0);
  fast.absolute_ = std::ldexp(units, -1074);
  return fast;
}

FastG FastLearnedScale::settle(double sum, double bound_sum, int scale) const {
  const double unscale = std::ldexp(1.0, -scale);
  const double g = sum * unscale;
  const double bound = ((bound_sum * (1.0 + 0x1p-30)) * unscale + 2.0 * absolute_) * factor_;
  if (!std::isfinite(g) || !std::isfinite(bound)) return {};
  // The scale and the ratio formed from g next are watched for intermediates that lose
  // range (certified::certified_accept reads the flags).
  certified::watch_range_after(bound);
  return {.g = g, .bound = bound, .valid = true};
}

namespace {

// 2^600 k_F of four runs' states, masked where the exponent q is below -747: q is the
// plain side's very double for alpha1 = 1; for alpha1 = 2 (square) the square is a * a.
template <bool square, bool divide_bn, bool divide_alpha2>
CERTIFIED_AVX2 CERTIFIED_AVX2_INLINE __m256d scaled_kernel(__m256d point, const double* state, __m256d bn, __m256d alpha2) {
  const __m256d sign = _mm256_set1_pd(-0.0);
  __m256d distance = _mm256_andnot_pd(sign, _mm256_sub_pd(point, _mm256_loadu_pd(state)));
  if constexpr (divide_bn) distance = _mm256_div_pd(distance, bn);
  if constexpr (square) distance = _mm256_mul_pd(distance, distance);
  __m256d q = _mm256_xor_pd(distance, sign);
  if constexpr (divide_alpha2) q = _mm256_div_pd(q, alpha2);
  const __m256d active = _mm256_cmp_pd(q, _mm256_set1_pd(mask_limit), _CMP_GE_OQ);
  return _mm256_and_pd(active, certified::scaled_exp(q, _mm256_set1_epi64x(1023 + scaled_exponent)));
}

// The scaled sums over the runs r in [0, padded): S = sum_r K_r C_r and S_B = sum_r K_r
// beta_r, K_r = 2^600 k_F,r, two vectors of four runs per step.
template <bool square, bool divide_bn, bool divide_alpha2>
CERTIFIED_AVX2 void exponential_sums(const double* state, const double* coefficient, const double* bound_coefficient,
                                int padded, double xx, double bn, double alpha2, double* sum, double* bound_sum) {
  const __m256d point = _mm256_set1_pd(xx);
  const __m256d divisor_bn = _mm256_set1_pd(bn);
  const __m256d divisor_alpha2 = _mm256_set1_pd(alpha2);
  __m256d s0 = _mm256_setzero_pd(), s1 = _mm256_setzero_pd();
  __m256d b0 = _mm256_setzero_pd(), b1 = _mm256_setzero_pd();
  for (int r = 0; r < padded; r += 8) {
    const __m256d k0 = scaled_kernel<square, divide_bn, divide_alpha2>(point, state + r, divisor_bn, divisor_alpha2);
    const __m256d k1 = scaled_kernel<square, divide_bn, divide_alpha2>(point, state + r + 4, divisor_bn, divisor_alpha2);
    s0 = _mm256_fmadd_pd(k0, _mm256_loadu_pd(coefficient + r), s0);
    s1 = _mm256_fmadd_pd(k1, _mm256_loadu_pd(coefficient + r + 4), s1);
    b0 = _mm256_fmadd_pd(k0, _mm256_loadu_pd(bound_coefficient + r), b0);
    b1 = _mm256_fmadd_pd(k1, _mm256_loadu_pd(bound_coefficient + r + 4), b1);
  }
  alignas(32) double s[4], b[4];
  _mm256_store_pd(s, _mm256_add_pd(s0, s1));
  _mm256_store_pd(b, _mm256_add_pd(b0, b1));
  *sum = (s[0] + s[1]) + (s[2] + s[3]);
  *bound_sum = (b[0] + b[1]) + (b[2] + b[3]);
}

using Sums = void (*)(const double*, const double*, const double*, int, double, double, double, double*, double*);

template <bool square>
Sums sums_for(bool divide_bn, bool divide_alpha2) {
  if (divide_bn) return divide_alpha2 ? exponential_sums<square, true, true> : exponential_sums<square, true, false>;
  return divide_alpha2 ? exponential_sums<square, false, true> : exponential_sums<square, false, false>;
}

}  // namespace

FastG FastLearnedScale::exponential_g(double xx) const {
  if (!std::isfinite(xx)) return {};
  const bool divide_bn = settings_.bn != 1.0;
  const bool divide_alpha2 = settings_.alpha2 != 1.0;
  const Sums sums = kernel_ == FastKernel::gaussian ? sums_for<true>(divide_bn, divide_alpha2)
                                                     : sums_for<false>(divide_bn, divide_alpha2);
  double sum = 0.0;
  double bound_sum = 0.0;
  sums(state_.data(), coefficient_.data(), bound_coefficient_.data(), padded(), xx, settings_.bn, settings_.alpha2,
       &sum, &bound_sum);
  return settle(sum, bound_sum, scaled_exponent);
}

}  // namespace line
