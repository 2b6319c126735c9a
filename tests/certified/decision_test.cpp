#include "certified/decision.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "certified/floating_point.hpp"

namespace {

using certified::Decision;
using certified::RatioTerms;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Moves of every size around realistic scales, on the line and in the plane. The exact
// scale is the fast one moved by up to the bound in log; log(U) is put at the exact
// ratio plus an offset of a few bound widths either way. A decision that the bound
// allows is never contradicted by the exact ratio, and offsets far above the bound are
// always decided.
TEST(CertifiedAccept, NeverContradictsTheExactRatio) {
  std::mt19937_64 random(20261231);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int decided = 0;
  int far_unsure = 0;
  for (int trial = 0; trial < 200000; ++trial) {
    const double c = trial % 2 == 0 ? 1.0 : 2.0;
    const double sx = std::exp(8.0 * unit(random) - 4.0);
    const double sy_fast = std::exp(8.0 * unit(random) - 4.0);
    const double step = std::exp(10.0 * unit(random) - 6.0);
    const RatioTerms terms{.d = 50.0 * unit(random) - 25.0 + c * std::log(sx),
                           .u = 0.5 / (sx * sx),
                           .s = step * step,
                           .c = c};
    const double log_bound = std::ldexp(1.0, -20 - static_cast<int>(30 * unit(random)));
    const double sy_exact = sy_fast * std::exp(log_bound * (2.0 * unit(random) - 1.0) * 0.99);
    const double r_exact = certified::ratio_from_terms(terms, sy_exact);
    const double width = 4.0 * (c + std::fabs(r_exact)) * log_bound + 1e-12 * (1.0 + std::fabs(r_exact));
    const double offset = (unit(random) - 0.5) * 8.0 * width;
    const double log_u = r_exact + offset;
    certified::watch_range_after(log_u);  // as the fast evaluation does before the scale is formed
    const Decision decision = certified::certified_accept(terms, sy_fast, log_bound, log_u);
    if (decision == Decision::accept) {
      EXPECT_GT(r_exact, log_u) << trial;
    }
    if (decision == Decision::reject) {
      EXPECT_LT(r_exact, log_u) << trial;
    }
    if (decision != Decision::unsure) ++decided;
    const double moved = 0.5 / (sy_fast * sy_fast) * terms.s;
    const double far = 2.0 * (c + 2.01 * moved) * log_bound +
                       1e-13 * (std::fabs(terms.d) + terms.u * terms.s + moved +
                                c * std::fabs(std::log(sy_fast)) + 1.0);
    if (std::fabs(offset) > far && decision == Decision::unsure) ++far_unsure;
  }
  EXPECT_GT(decided, 50000);
  EXPECT_EQ(far_unsure, 0);
}

struct EdgeCase {
  const char* name;
  double sy_fast;
  double log_bound;
  double log_u;
  Decision expected;
};

class CertifiedAcceptEdges : public testing::TestWithParam<EdgeCase> {};

// A move of length 1 from a point with scale 1; its ratio with sy = 1 is d = -0.5.
TEST_P(CertifiedAcceptEdges, Decide) {
  const RatioTerms terms{.d = -0.5, .u = 0.5, .s = 1.0, .c = 2.0};
  const EdgeCase& e = GetParam();
  certified::watch_range_after(e.sy_fast);
  EXPECT_EQ(certified::certified_accept(terms, e.sy_fast, e.log_bound, e.log_u), e.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CertifiedAcceptEdges,
    testing::Values(EdgeCase{"ClearAccept", 1.0, 1e-12, -1.0, Decision::accept},
                    EdgeCase{"ClearReject", 1.0, 1e-12, -0.25, Decision::reject},
                    EdgeCase{"AtTheThreshold", 1.0, 1e-12, -0.5, Decision::unsure},
                    EdgeCase{"WithinTheBound", 1.0, 1e-9, -0.5 + 1e-9, Decision::unsure},
                    EdgeCase{"UniformZeroAccepts", 1.0, 1e-12, -infinity, Decision::accept},
                    EdgeCase{"BoundTooLoose", 1.0, 0x1p-19, -1.0, Decision::unsure},
                    EdgeCase{"NaNBound", 1.0, nan, -1.0, Decision::unsure},
                    EdgeCase{"NaNScale", nan, 1e-12, -1.0, Decision::unsure},
                    EdgeCase{"InfiniteScale", infinity, 1e-12, -1.0, Decision::unsure},
                    EdgeCase{"ScaleTooSmall", 0x1p-401, 1e-12, -1.0, Decision::unsure},
                    EdgeCase{"ScaleTooLarge", 0x1p401, 1e-12, -1.0, Decision::unsure}),
    [](const testing::TestParamInfo<EdgeCase>& param) { return param.param.name; });

// A premise of the bound: no rounding of the fast scale or of the ratio loses range. The
// fast evaluation starts the watch (certified::watch_range_after); a scale or terms formed
// with an inexact subnormal or an overflowing intermediate after it, or a ratio whose
// own intermediates do, leave the test unsure, where the same test with the
// intermediates in range is decided.
struct IntermediateCase {
  const char* name;
  double scale_factor;  // the fast scale is formed as (scale_factor * tiny) / tiny
  double tiny;
  RatioTerms terms;
  Decision expected;
};

class CertifiedAcceptIntermediates : public testing::TestWithParam<IntermediateCase> {};

TEST_P(CertifiedAcceptIntermediates, Decide) {
  const IntermediateCase& c = GetParam();
  certified::watch_range_after(c.tiny);
  volatile double tiny = c.tiny;
  const double sy_fast = (c.scale_factor * tiny) / tiny;
  EXPECT_EQ(certified::certified_accept(c.terms, sy_fast, 1e-12, -1.0), c.expected);
}

constexpr RatioTerms move{.d = -0.5, .u = 0.5, .s = 1.0, .c = 2.0};
// u - w = 1/3 - 1/2 + 1/2 with sy = 1, so (u - w) * s with s = 2^-1060 is an inexact
// subnormal; with s = 2^-1000 it is normal.
constexpr RatioTerms subnormal_product{.d = 0.5, .u = 0.5 + 1.0 / 3.0, .s = 0x1p-1060, .c = 2.0};
constexpr RatioTerms normal_product{.d = 0.5, .u = 0.5 + 1.0 / 3.0, .s = 0x1p-1000, .c = 2.0};

INSTANTIATE_TEST_SUITE_P(
    Table, CertifiedAcceptIntermediates,
    testing::Values(IntermediateCase{"AllNormal", 1.0 / 3.0, 0x1p-900, move, Decision::reject},
                    IntermediateCase{"ScaleIntermediateSubnormal", 1.0 / 3.0, 0x1p-1040, move, Decision::unsure},
                    IntermediateCase{"ScaleIntermediateExactSubnormal", 1.0, 0x1p-1040, move, Decision::accept},
                    IntermediateCase{"RatioProductSubnormal", 1.0, 0x1p-900, subnormal_product, Decision::unsure},
                    IntermediateCase{"RatioProductNormal", 1.0, 0x1p-900, normal_product, Decision::accept}),
    [](const testing::TestParamInfo<IntermediateCase>& param) { return param.param.name; });

TEST(CertifiedAccept, NonFiniteTermsAreUnsure) {
  certified::watch_range_after(0.0);
  EXPECT_EQ(certified::certified_accept({.d = nan, .u = 0.5, .s = 1.0, .c = 2.0}, 1.0, 1e-12, -1.0),
            Decision::unsure);
  EXPECT_EQ(certified::certified_accept({.d = -0.5, .u = 0.5, .s = infinity, .c = 2.0}, 1.0, 1e-12, -1.0),
            Decision::unsure);
}

TEST(LogScaleBound, AddsTheRoundingsOfTheScaleAndRefusesOutsideItsPremises) {
  EXPECT_EQ(certified::log_scale_bound(-3.0, 1e-12), 1e-12 + 0x1p-48);
  EXPECT_EQ(certified::log_scale_bound(699.0, 0.0), 0x1p-48);
  EXPECT_EQ(certified::log_scale_bound(-700.0, 1e-12), infinity);
  EXPECT_EQ(certified::log_scale_bound(1.0, 0x1p-19), infinity);
  EXPECT_EQ(certified::log_scale_bound(nan, 1e-12), infinity);
  EXPECT_EQ(certified::log_scale_bound(1.0, nan), infinity);
}

TEST(RatioFromTerms, FormsTheLogsThenTheSquares) {
  const RatioTerms terms{.d = 0.25, .u = 0.125, .s = 3.0, .c = 2.0};
  const double sy = 1.5;
  EXPECT_EQ(certified::ratio_from_terms(terms, sy), (0.125 - 0.5 / (sy * sy)) * 3.0 + (0.25 - 2 * std::log(sy)));
}

}  // namespace
