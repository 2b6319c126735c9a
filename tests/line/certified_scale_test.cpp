// The certified fast g on the line against the plain recursion: the bound holds at
// every point, near the record and far from it (where the kernel terms underflow and
// are masked), on a real adaptation record and on records built to reach the masking
// limit; the fast form is refused where the bound's premises fail; and inside runs,
// which accept tests go to the fast path and how many fall back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "certified/avx2.hpp"
#include "core/rand48.hpp"
#include "line/certified_scale.hpp"
#include "line/learned_scale.hpp"
#include "line/model.hpp"
#include "line_programs.hpp"
#include "certified/floating_point.hpp"
#include "programs/ex1-kernel1/definition.hpp"
#include "programs/ex2-change3/definition.hpp"
#include "programs/norm1d-kernel3-14/definition.hpp"
#include "sampler/program.hpp"
#include "tests/support/files.hpp"
#include "tests/support/floating_point_mode.hpp"

namespace {

using line::FastG;
using line::FastKernel;
using line::FastLearnedScale;

// The points: a fine sweep over the record's range and beyond, every record state
// itself, and far points on both sides where some or all terms have exp(q) with q
// below -708 (subnormal) or -747 (masked).
std::vector<double> points_for(std::span<const double> states) {
  std::vector<double> points;
  for (double x = -40.0; x <= 40.0; x += 0.173) points.push_back(x);
  for (std::size_t l = 0; l < states.size(); l += 7) points.push_back(states[l]);
  for (const double far : {100.0, 150.0, 700.0, 705.0, 720.0, 745.0, 746.5, 747.5, 760.0, 800.0, 1100.0,
                           1500.0, 1e5, 1e300})
    for (const double sign : {-1.0, 1.0}) points.push_back(sign * far);
  return points;
}

template <class Model>
void expect_bound_holds(const line::LearnedScale<Model>& scale, int nn, const core::Settings& settings,
                        const std::vector<double>& points) {
  const std::optional<FastKernel> kernel = line::fast_kernel<Model::K>(settings);
  ASSERT_TRUE(kernel.has_value());
  const std::optional<FastLearnedScale> fast =
      FastLearnedScale::make(*kernel, settings, scale.record(), scale.steps(), nn);
  ASSERT_TRUE(fast.has_value());
  // Where g changes sign it cancels below its terms' size, and so does the relative
  // tightness; elsewhere the bound is within 10^-9 of |g|.
  int near = 0;
  int tight = 0;
  for (const double x : points) {
    const FastG f = *kernel == FastKernel::identical ? fast->template identical_g<Model::K>(x)
                                                     : fast->exponential_g(x);
    const double exact = scale.g(nn, x);
    ASSERT_TRUE(f.valid) << x;
    EXPECT_LE(std::fabs(f.g - exact), f.bound) << "at " << x << ": fast " << f.g << ", exact " << exact;
    // Useful, not only true: far below the 2^-20 that a decision needs.
    EXPECT_LT(f.bound, 1e-9) << x;
    if (std::fabs(exact) > 1e-3) {
      ++near;
      if (f.bound < 1e-9 * std::fabs(exact)) ++tight;
    }
  }
  EXPECT_GT(near, 100);
  EXPECT_GT(tight, 0.95 * near);
}

// The record of a real adaptation run of the experiment (seed 2024).
template <class Definition>
void expect_bound_holds_on_a_real_record() {
  const sampler::Experiment<1>& experiment = Definition::experiment;
  core::Rand48 generator;
  core::seedrand(generator, 2024);
  sampler::Run<typename Definition::Model> run(experiment, generator);
  testing::internal::CaptureStdout();
  run.adapt();
  testing::internal::GetCapturedStdout();
  const auto& scale = run.scale();
  expect_bound_holds(scale, scale.record().size() - 1, experiment.settings, points_for(scale.record().x()));
}

// Every line program of programs/list, whatever its kernel.
TEST(FastG, BoundHoldsOnARealRecordOfEveryLineProgram) {
  if (!certified::cpu_has_avx2()) GTEST_SKIP() << "no AVX2";
  program_list::each_line_program([]<class Definition>(std::string_view name) {
    SCOPED_TRACE(name);
    expect_bound_holds_on_a_real_record<Definition>();
  });
}

// A record of 3000 entries in runs of 1 to 6 equal states, spread over [-760, 760], so
// that a point sees terms of every kind at once: normal, subnormal on the plain side
// (q in (-745.2, -708)), zero on the plain side but active on the fast one (q in
// [-747, -745.2]), and masked.
template <class Model>
line::LearnedScale<Model> spread_record(const core::Settings& settings) {
  constexpr int length = 3000;
  line::LearnedScale<Model> scale(settings, 0.5, length);
  core::Rand48 generator;
  generator.srand48(99);
  double state = 0.0;
  for (int n = 0; n < length; ++n) {
    const bool moves = n == 0 || generator.drand48() < 0.35;
    if (moves) state = 1520.0 * generator.drand48() - 760.0;
    scale.append({state}, moves || generator.drand48() < 0.3 ? 1 : -1, moves ? 1 : 0);
  }
  return scale;
}

struct SpreadCase {
  std::string name;
  FastKernel kernel;
  core::Settings settings;
};

void PrintTo(const SpreadCase& c, std::ostream* os) { *os << c.name; }

class SpreadRecord : public testing::TestWithParam<SpreadCase> {};

TEST_P(SpreadRecord, BoundHoldsWhereTermsUnderflow) {
  if (!certified::cpu_has_avx2()) GTEST_SKIP() << "no AVX2";
  using Model = line::NormalTarget<core::kernel1>;
  const core::Settings& settings = GetParam().settings;
  const line::LearnedScale<Model> scale = spread_record<Model>(settings);
  const std::optional<FastLearnedScale> fast =
      FastLearnedScale::make(GetParam().kernel, settings, scale.record(), scale.steps(), scale.record().size());
  ASSERT_TRUE(fast.has_value());
  // The signs of the terms are mixed, so g may cancel below its terms' size; the bound
  // follows the terms, and is within 10^-9 of |g| at most points.
  int nonzero = 0;
  int tight = 0;
  for (double x = -2000.0; x <= 2000.0; x += 0.731) {
    const FastG f = fast->exponential_g(x);
    const double exact = scale.g(scale.record().size(), x);
    ASSERT_TRUE(f.valid) << x;
    EXPECT_LE(std::fabs(f.g - exact), f.bound) << "at " << x << ": fast " << f.g << ", exact " << exact;
    EXPECT_LT(f.bound, 1e-10) << x;
    if (exact != 0.0) {
      ++nonzero;
      if (f.bound < 1e-9 * std::fabs(exact)) ++tight;
    }
  }
  EXPECT_GT(nonzero, 1000);
  EXPECT_GT(tight, 0.8 * nonzero);
  // Beyond every state by more than 747 bandwidths every term is masked: both are +0.
  const double beyond = 760.0 + 748.0 * settings.bn * settings.alpha2;
  for (const double x : {beyond, -beyond, 1e300}) {
    const FastG f = fast->exponential_g(x);
    EXPECT_EQ(f.g, 0.0);
    EXPECT_EQ(scale.g(scale.record().size(), x), 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kernel1, SpreadRecord,
    testing::Values(SpreadCase{"unit_bandwidth", FastKernel::exponential, {.alpha1 = 1, .alpha2 = 1, .bn = 1}},
                    SpreadCase{"bandwidth_and_divisor", FastKernel::exponential,
                               {.alpha1 = 1, .alpha2 = 0.7, .bn = 1.3}},
                    SpreadCase{"gaussian", FastKernel::gaussian, {.alpha1 = 2, .alpha2 = 1, .bn = 1}},
                    SpreadCase{"gaussian_bandwidth_and_divisor", FastKernel::gaussian,
                               {.alpha1 = 2, .alpha2 = 900, .bn = 0.9}}),
    [](const auto& param_info) { return param_info.param.name; });

// The fast form exists only where its bound is proven: kernel1 with alpha1 = 1 or 2 and
// alpha2 > 0, or kernels without a library call; bn > 0; a record no longer than 10^5
// whose suffix products stay normal.
TEST(FastG, RefusedWhereTheBoundsPremisesFail) {
  EXPECT_EQ(line::fast_kernel<core::kernel1>({.alpha1 = 1.5, .alpha2 = 1}), std::nullopt);
  EXPECT_EQ(line::fast_kernel<core::kernel1>({.alpha1 = 1, .alpha2 = 1}), FastKernel::exponential);
  EXPECT_EQ(line::fast_kernel<core::kernel1>({.alpha1 = 2, .alpha2 = 1}), FastKernel::gaussian);
  EXPECT_EQ(line::fast_kernel<core::kernel2>({.alpha1 = 1, .alpha2 = 2}), std::nullopt);
  EXPECT_EQ(line::fast_kernel<core::kernel2>({.alpha1 = 3, .alpha2 = 1}), FastKernel::identical);
  EXPECT_EQ(line::fast_kernel<core::kernel3>({}), FastKernel::identical);
  EXPECT_EQ(line::fast_kernel<core::kernel4>({}), FastKernel::identical);
  if (!certified::cpu_has_avx2()) GTEST_SKIP() << "no AVX2";

  using Model = line::NormalTarget<core::kernel1>;
  const core::Settings good{.alpha1 = 1, .alpha2 = 1, .bn = 1};
  const line::LearnedScale<Model> scale = spread_record<Model>(good);
  const auto make = [&](const core::Settings& s, int nn) {
    return FastLearnedScale::make(FastKernel::exponential, s, scale.record(), scale.steps(), nn).has_value();
  };
  EXPECT_TRUE(make(good, scale.record().size()));
  EXPECT_TRUE(make(good, 0));
  EXPECT_FALSE(make(good, scale.record().size() + 1));
  EXPECT_FALSE(make(good, -1));
  EXPECT_FALSE(make({.alpha1 = 2, .alpha2 = 1, .bn = 1}, scale.record().size()));
  EXPECT_FALSE(FastLearnedScale::make(FastKernel::gaussian, {.alpha1 = 2, .alpha2 = 1e-30, .bn = 1}, scale.record(),
                                      scale.steps(), scale.record().size())
                   .has_value());
  EXPECT_FALSE(make({.alpha1 = 1, .alpha2 = 0, .bn = 1}, scale.record().size()));
  EXPECT_FALSE(make({.alpha1 = 1, .alpha2 = 1, .bn = 0}, scale.record().size()));

  // Steps eta = 0.9 make the suffix products subnormal within 400 entries.
  struct Steep {
    static double logpi(double) { return 0.0; }
    static double eta(int, double) { return 0.9; }
    static double K(const core::Settings& s, double xx) { return core::kernel1(s, xx); }
    static double sigma(const core::Settings&, double, double g, double) { return std::exp(g); }
  };
  line::LearnedScale<Steep> steep(good, 0.5, 400);
  for (int n = 0; n < 400; ++n) steep.append({n * 0.01}, 1, 1);
  EXPECT_TRUE(FastLearnedScale::make(FastKernel::exponential, good, steep.record(), steep.steps(), 100).has_value());
  EXPECT_FALSE(FastLearnedScale::make(FastKernel::exponential, good, steep.record(), steep.steps(), 400).has_value());

  // A point that is not finite gives no claim.
  const std::optional<FastLearnedScale> fast =
      FastLearnedScale::make(FastKernel::exponential, good, scale.record(), scale.steps(), scale.record().size());
  EXPECT_FALSE(fast->exponential_g(std::numeric_limits<double>::infinity()).valid);
  EXPECT_FALSE(fast->exponential_g(std::numeric_limits<double>::quiet_NaN()).valid);
}

// The floating-point mode is a premise of every bound: in another mode the fast form is
// not made, and the run's accept tests all take the plain evaluation; back in the
// default mode it is made again.
class FastGMode : public testing::TestWithParam<test_support::ModeCase> {};

TEST_P(FastGMode, AnotherModeRefusesTheFastForm) {
  if (!certified::cpu_has_avx2()) GTEST_SKIP() << "no AVX2";
  using Model = line::NormalTarget<core::kernel1>;
  const core::Settings good{.alpha1 = 1, .alpha2 = 1, .bn = 1};
  const line::LearnedScale<Model> scale = spread_record<Model>(good);
  const auto make = [&] {
    return FastLearnedScale::make(FastKernel::exponential, good, scale.record(), scale.steps(), scale.record().size())
        .has_value();
  };
  {
    const test_support::ModeChange change(GetParam().set_bits, GetParam().rounding);
    EXPECT_FALSE(make());
  }
  EXPECT_TRUE(make());
}

INSTANTIATE_TEST_SUITE_P(Modes, FastGMode, testing::ValuesIn(test_support::changed_modes),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ex2-change3's scale rounds twice after exp: p = exp(g) * exp(beta), then the profile
// times p. Far out the profile is large enough that the scale is in range while p is
// an inexact subnormal, whose rounding is not relative: the test is left unsure. With
// p normal the same move is decided.
struct IntermediateCase {
  std::string name;
  double beta, g, yy;
  certified::Decision expected;
};

void PrintTo(const IntermediateCase& c, std::ostream* os) { *os << c.name; }

class TwoRoundingScale : public testing::TestWithParam<IntermediateCase> {};

TEST_P(TwoRoundingScale, SubnormalIntermediateLeavesTheTestUnsure) {
  const IntermediateCase& c = GetParam();
  const certified::RatioTerms terms{.d = -0.5, .u = 0.5, .s = 1.0, .c = 1.0};
  certified::watch_range_after(c.g);  // as the fast g does before the scale is formed
  const double sy = ex2_change3::Definition::Target::sigma(ex2_change3::Definition::experiment.settings, c.beta, c.g, c.yy);
  ASSERT_TRUE(sy >= 0x1p-400 && sy <= 0x1p400) << sy;
  EXPECT_EQ(certified::certified_accept(terms, sy, certified::log_scale_bound(c.g, 1e-12), -1.0), c.expected);
}

// e^-720 is subnormal, e^-620 normal; 0.1 |yy - 5|^1.1 brings the scale back into range.
INSTANTIATE_TEST_SUITE_P(
    Ex2Change3, TwoRoundingScale,
    testing::Values(IntermediateCase{"intermediate_subnormal", -700.0, -20.0, 1e177, certified::Decision::unsure},
                    IntermediateCase{"intermediate_normal", -600.0, -20.0, 1e177, certified::Decision::reject}),
    [](const auto& param_info) { return param_info.param.name; });

// The accept tests of a whole small run that went to the fast path, and those that fell
// back, with the run's options.
template <class Definition, sampler::LogRatio<typename Definition::Model> ratio = &Definition::Model::log_ratio>
std::pair<bool, sampler::DecisionCounts> decisions_of(const sampler::Experiment<1>& experiment,
                                                      const sampler::Options& options) {
  test_support::TemporaryDirectory dir;
  test_support::WorkingDirectory cwd(dir.path());
  core::Rand48 generator;
  core::seedrand(generator, 12345);
  sampler::Run<typename Definition::Model, core::Rand48, ratio> run(experiment, generator, options);
  testing::internal::CaptureStdout();
  sampler::run_all(run, core::desktop_clock);
  testing::internal::GetCapturedStdout();
  return {run.certified(), run.decisions()};
}

sampler::Experiment<1> small(sampler::Experiment<1> experiment, sampler::TableGrid table) {
  experiment.sizes = {.iterations = 300, .chain_length = 1000, .trials = 300};
  experiment.table = table;
  return experiment;
}

constexpr sampler::TableGrid wide{.origin = -50.0, .spacing = 0.1, .cells = 1000};
constexpr sampler::TableGrid short_table{.origin = -2.0, .spacing = 0.1, .cells = 40};

TEST(CertifiedDecisions, EveryLiveScaleTestGoesToTheFastPathAndHardlyAnyFallsBack) {
  if (!certified::cpu_has_avx2()) GTEST_SKIP() << "no AVX2";
  const sampler::Experiment<1> e = small(ex1_kernel1::Definition::experiment, wide);
  const auto [certified, counts] = decisions_of<ex1_kernel1::Definition>(e, {});
  EXPECT_TRUE(certified);
  // Each chain's proposals, then each report point's trials.
  EXPECT_EQ(counts.fast + counts.exact, 5 * (e.sizes.chain_length - 1) + 8 * e.sizes.trials);
  EXPECT_LE(counts.exact, 2);

  const auto [inflated_on, inflated] = decisions_of<ex1_kernel1::Definition>(e, {.bound_factor = INFINITY});
  EXPECT_TRUE(inflated_on);
  EXPECT_EQ(inflated.fast, 0);
  EXPECT_EQ(inflated.exact, counts.fast + counts.exact);

  const auto [exact_on, exact] =
      decisions_of<ex1_kernel1::Definition>(e, {.evaluation = certified::Evaluation::exact});
  EXPECT_FALSE(exact_on);
  EXPECT_EQ(exact.fast + exact.exact, 0);
}

TEST(CertifiedDecisions, TabulatedChainsUseTheFastPathOnlyOutsideTheTable) {
  if (!certified::cpu_has_avx2()) GTEST_SKIP() << "no AVX2";
  // The mean-probability estimate is a printed sum, not a decision: only the chains'
  // proposals outside [-2, 2) count.
  const sampler::Experiment<1> e = small(norm1d_kernel3_14::Definition::experiment, short_table);
  const auto [certified, counts] = decisions_of<norm1d_kernel3_14::Definition>(e, {});
  EXPECT_TRUE(certified);
  EXPECT_GT(counts.fast + counts.exact, 50);
  EXPECT_LT(counts.fast + counts.exact, 5 * (e.sizes.chain_length - 1));
  EXPECT_LE(counts.exact, 2);

  // ex2-change3's acceptance counts: the trials from 20, 50 and 70 lie outside.
  const sampler::Experiment<1> two_modes = small(ex2_change3::Definition::experiment, short_table);
  const auto [two_modes_certified, two_modes_counts] = decisions_of<ex2_change3::Definition>(two_modes, {});
  EXPECT_TRUE(two_modes_certified);
  EXPECT_GE(two_modes_counts.fast + two_modes_counts.exact, 3 * two_modes.sizes.trials);
  EXPECT_LE(two_modes_counts.exact, 2);
}

double target_only(const std::array<double, 1>& x, const std::array<double, 1>& y, double, double) {
  return y[0] * y[0] / -2.0 + x[0] * x[0] / 2.0;
}

TEST(CertifiedDecisions, OffWithoutAFastFormOrWithAnotherChainRatio) {
  sampler::Experiment<1> other_power = small(ex1_kernel1::Definition::experiment, wide);
  other_power.settings.alpha1 = 1.5;
  EXPECT_FALSE((decisions_of<ex1_kernel1::Definition>(other_power, {}).first));
  EXPECT_FALSE(
      (decisions_of<ex1_kernel1::Definition, &target_only>(small(ex1_kernel1::Definition::experiment, wide), {}).first));
}

}  // namespace
