// The model functions of the three programs at the points their descriptions name, and
// the learned log-scale against a term-by-term recursion.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "line/learned_scale.hpp"
#include "line/model.hpp"
#include "programs/ex1-kernel1/definition.hpp"
#include "programs/ex2-change3/definition.hpp"
#include "programs/norm1d-kernel3-14/definition.hpp"
#include "sampler/model.hpp"

namespace {

using Norm1d = norm1d_kernel3_14::Definition::Target;
using Ex1 = ex1_kernel1::Definition::Target;
using Ex2 = ex2_change3::Definition::Target;
// These are references at namespace scope, so the capture-less lambdas in the table below can use
// them, and a test that wants other settings has to copy them first.
const core::Settings& norm1d = norm1d_kernel3_14::Definition::experiment.settings;
const core::Settings& ex1 = ex1_kernel1::Definition::experiment.settings;
const core::Settings& ex2 = ex2_change3::Definition::experiment.settings;

// NaN compares unequal to itself, so a result expected to be NaN is tested with std::isnan, and
// this constant serves only as an input.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// pow(5, 0.5) is sqrt(5) on this library (checked below), so 1/sqrt(5) is eta(0) of
// every program.
const double eta0 = 1 / std::sqrt(5.0);

// The value is held as a function so that the model is called inside the test body, where a
// failure is reported under the case's name; expected is computed when the table of cases is
// built.
struct ValueCase {
  std::string name;
  std::function<double()> value;
  double expected;
  bool exact = true;  // otherwise within 4 ulps: an identity of logarithms or powers
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class ModelValue : public testing::TestWithParam<ValueCase> {};

TEST_P(ModelValue, AtTheNamedPoint) {
  const ValueCase& c = GetParam();
  // EXPECT_EQ compares with ==, so a result of -0.0 also passes where 0.0 is expected.
  if (c.exact)
    EXPECT_EQ(c.value(), c.expected);
  else
    EXPECT_DOUBLE_EQ(c.value(), c.expected);
}

// g(1, xx) with the single record entry x[0] = 0, addsign[0] = +1.
template <class Model>
double g_one_entry(const core::Settings& settings, double xx) {
  // With one entry the recursion starts from 0 and leaves K(|xx| / bn) * eta(0) / bn. The expected
  // values in the table carry no bandwidth factor, so they hold only while the programs' bn is 1:
  // norm1d at 2 gives 0.5 * eta0.
  line::LearnedScale<Model> scale(settings, 0.5, 1);
  scale.append({0.0}, +1, 1);
  return scale.g(1, xx);
}

// This is the profile's power at distance 5, which is how far each mode (0 and 10) lies from the
// midpoint 5.
const double p5 = std::pow(5.0, 1.1);

// Some expected values by hand: eta(9995) is 1 / sqrt(10000) = 0.01; ex1's scale is (1 + |x|)^2,
// so -3 gives 16 and 100 gives 101^2 = 10201; at 5 both modes of ex2 contribute e^-12.5, hence
// log(2) - 12.5. ex2's scale at distance d from 5 is 0.1 + 0.2 p5 - 0.1 d^1.1 between the modes
// and 0.1 + 0.1 d^1.1 beyond them, and both forms give 0.1 + 0.1 p5 at d = 5, so the profile is
// continuous there.
INSTANTIATE_TEST_SUITE_P(
    Programs, ModelValue,
    testing::Values(
        ValueCase{"pow_half_of_5_is_sqrt", [] { return std::pow(5.0, 0.5); }, std::sqrt(5.0)},
        ValueCase{"norm1d_eta_0", [] { return Norm1d::eta(0, 0.5); }, eta0},
        ValueCase{"norm1d_eta_9995", [] { return Norm1d::eta(9995, 0.5); }, 0.01},
        ValueCase{"norm1d_sigma_0_at_0", [] { return Norm1d::sigma(norm1d, 0, 0.0, 0); }, 1.0},
        ValueCase{"norm1d_sigma_0_at_100", [] { return Norm1d::sigma(norm1d, 0, 0.0, 100); }, 4.0},
        ValueCase{"norm1d_K_at_width", [] { return Norm1d::K(norm1d, 5.0); }, -0.5},
        ValueCase{"norm1d_K_at_twice_width", [] { return Norm1d::K(norm1d, 10.0); }, 0.0},
        ValueCase{"norm1d_K_at_minus_3", [] { return Norm1d::K(norm1d, -3.0); }, 0.5},
        ValueCase{"norm1d_g_1_at_2", [] { return g_one_entry<Norm1d>(norm1d, 2.0); }, 0.5 * eta0},
        ValueCase{"norm1d_g_1_at_7", [] { return g_one_entry<Norm1d>(norm1d, 7.0); }, -0.5 * eta0},
        ValueCase{"ex1_K_at_0", [] { return Ex1::K(ex1, 0.0); }, 1.0},
        ValueCase{"ex1_K_at_1", [] { return Ex1::K(ex1, 1.0); }, std::exp(-1.0)},
        ValueCase{"ex1_K_at_minus_1", [] { return Ex1::K(ex1, -1.0); }, std::exp(-1.0)},
        ValueCase{"ex1_g_1_at_2", [] { return g_one_entry<Ex1>(ex1, 2.0); }, std::exp(-2.0) * eta0},
        ValueCase{"ex1_sigma_0_at_0", [] { return Ex1::sigma(ex1, 0, 0.0, 0); }, 1.0},
        ValueCase{"ex1_sigma_0_at_minus_3", [] { return Ex1::sigma(ex1, 0, 0.0, -3); }, 16.0},
        ValueCase{"ex1_sigma_0_at_100", [] { return Ex1::sigma(ex1, 0, 0.0, 100); }, 10201.0},
        ValueCase{"ex2_eta_0", [] { return Ex2::eta(0, 0.5); }, eta0},
        ValueCase{"ex2_logpi_minus_1", [] { return Ex2::logpi(-1); }, -0.5},
        ValueCase{"ex2_logpi_11", [] { return Ex2::logpi(11); }, -0.5},
        ValueCase{"ex2_logpi_0_middle_branch", [] { return Ex2::logpi(0); }, 0.0},
        ValueCase{"ex2_logpi_10_middle_branch", [] { return Ex2::logpi(10); }, 0.0},
        ValueCase{"ex2_logpi_5_valley", [] { return Ex2::logpi(5); }, std::log(2.0) - 12.5, false},
        ValueCase{"ex2_K_at_2", [] { return Ex2::K(ex2, 2.0); }, std::exp(-4.0)},
        ValueCase{"ex2_g_1_at_1", [] { return g_one_entry<Ex2>(ex2, 1.0); }, std::exp(-1.0) * eta0},
        ValueCase{"ex2_sigma_0_at_5_peak", [] { return Ex2::sigma(ex2, 0, 0.0, 5); }, 0.2 * p5 + 0.1},
        ValueCase{"ex2_sigma_0_at_0_mode", [] { return Ex2::sigma(ex2, 0, 0.0, 0); }, 0.1 * p5 + 0.1, false},
        ValueCase{"ex2_sigma_0_at_10_mode", [] { return Ex2::sigma(ex2, 0, 0.0, 10); }, 0.1 * p5 + 0.1, false},
        ValueCase{"ex2_sigma_0_at_2_5", [] { return Ex2::sigma(ex2, 0, 0.0, 2.5); },
                  0.1 + 0.2 * p5 - 0.1 * std::pow(2.5, 1.1), false},
        ValueCase{"ex2_sigma_0_at_minus_5", [] { return Ex2::sigma(ex2, 0, 0.0, -5); },
                  0.1 + 0.1 * std::pow(10.0, 1.1), false},
        ValueCase{"ex2_sigma_0_at_15", [] { return Ex2::sigma(ex2, 0, 0.0, 15); },
                  0.1 + 0.1 * std::pow(10.0, 1.1), false}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(ScaleProfile, IsSymmetricAboutTheMidpointOfTheModes) {
  // The distances are multiples of 0.25, so 5 - d and 5 + d are formed without rounding and exact
  // equality is a fair demand. They fall inside the modes, on them (5.0) and outside.
  for (const double d : {0.0, 0.25, 2.5, 4.75, 5.0, 5.5, 7.0, 10.0, 40.0}) {
    EXPECT_EQ(Ex2::sigma(ex2, 0.3, -0.2, 5 - d), Ex2::sigma(ex2, 0.3, -0.2, 5 + d)) << d;
  }
}

TEST(LogRatio, IsZeroForANullMoveAndNaNForAnInfiniteProposal) {
  for (const double xx : {-60.0, -1.5, 0.0, 0.25, 5.0, 11.0, 150.0})
    for (const double s : {1e-3, 0.7, 1.0, 42.0}) {
      // The terms must cancel exactly, not just to within rounding, whatever the common scale.
      EXPECT_EQ(line::log_ratio<Norm1d>(xx, xx, s, s), 0.0);
      EXPECT_EQ(line::log_ratio<Ex2>(xx, xx, s, s), 0.0);
    }
  // The NaN matters together with the next test: acceptance_probability maps it to 0, so such a
  // proposal is never accepted.
  EXPECT_TRUE(std::isnan(line::log_ratio<Norm1d>(0.0, inf, 1.0, inf)));
}

TEST(AcceptanceProbability, IsMinOfOneAndExpAndZeroForNaN) {
  EXPECT_EQ(sampler::acceptance_probability(-1.0), std::exp(-1.0));
  EXPECT_EQ(sampler::acceptance_probability(-inf), 0.0);
  EXPECT_EQ(sampler::acceptance_probability(0.0), 1.0);
  EXPECT_EQ(sampler::acceptance_probability(3.0), 1.0);
  EXPECT_EQ(sampler::acceptance_probability(inf), 1.0);
  // Comparisons with NaN are false, so a plain minimum could return either operand depending on
  // their order; this pins the result to 0.
  EXPECT_EQ(sampler::acceptance_probability(nan), 0.0);
}

// The recursion as written: a fresh eta and a fresh kernel value for every term.
template <class Model>
double plain_g(const core::Settings& s, const std::vector<double>& x, const std::vector<int>& addsign, int nn,
               double xx) {
  // With nn = 0 the loop does not run and g is 0. Unrolled, entry ii ends up weighted by its own
  // eta times the product of (1 - eta) over the later entries.
  double val = 0.0;
  for (int ii = 0; ii < nn; ++ii) {
    const double abdif = std::fabs(xx - x[ii]);
    // The grouping of these three lines is part of the reference: results are compared with ==,
    // and regrouping the products or the division by bn could change the last bit.
    const double t1 = (1 - Model::eta(ii, 0.5)) * val;
    const double t2 = Model::eta(ii, 0.5) * addsign[ii] / s.bn;
    val = Model::K(s, abdif / s.bn) * t2 + t1;
  }
  return val;
}

// A record with long runs of repeated states, as rejections leave them, a run of +0.0
// next to one of -0.0, and then enough runs for the batched g to take several blocks of
// runs; points enough for two full blocks of points and a padded last one; and a
// bandwidth other than 1 in some cases. The batched g is run on every instruction set
// this processor has.
template <class Model>
void expect_every_evaluation_matches(core::Settings settings) {
  using Scale = line::LearnedScale<Model>;
  std::vector<double> x{0.0, 0.0, -0.0, 1.25, 1.25, 1.25, -3.5, 7.0, 7.0, 2.0, 2.0, 2.0, 2.0, -9.75, 0.5};
  std::vector<int> addsign{1, -1, -1, 1, 1, -1, 1, -1, -1, 1, 1, 1, -1, 1, -1};
  for (int i = 0; i < 110; ++i) {
    // Every third entry repeats its predecessor, so runs of one and two equal states alternate.
    // The new states are multiples of 0.75 shifted by -10, from -10 to 11.
    x.push_back(i % 3 == 0 ? x.back() : (i * 37 % 29) * 0.75 - 10.0);
    // The sign pattern has period 7 against the states' period 3, so repeated states occur with
    // equal signs as well as opposite ones.
    addsign.push_back(i * 11 % 7 < 3 ? 1 : -1);
  }
  const int length = static_cast<int>(x.size());
  Scale growing(settings, 0.5, length);  // holds entries 0 to n - 1 when g(n, .) is taken
  Scale full(settings, 0.5, length);  // holds them all, so g(n, .) stops inside the record
  for (int n = 0; n < length; ++n) full.append({x[n]}, addsign[n], 1);
  // For norm1d with bn = 1, the points 4.9, 5.0 and 9.999 lie just below, at and near the
  // distances 5 and 10 from the states at 0, the distances at which the table above checks K.
  std::vector<double> points{-12.0, -3.5, -0.0, 0.0, 0.3, 1.25, 4.9, 5.0, 9.999, 13.0};
  for (int i = 0; i < 27; ++i) points.push_back(i * 1.3 - 17.0);
  std::vector<line::Instructions> instructions{line::Instructions::sse2};
  // AVX2 is added only when it is reported as available, since executing it on a processor without
  // it would end the whole test program.
  if (line::best_instructions() == line::Instructions::avx2) instructions.push_back(line::Instructions::avx2);
  std::vector<double> many(points.size());
  // At the top of each pass growing holds exactly n entries, and the append at the bottom keeps
  // that true for the next. The range includes n = 0, the empty record, and n = length, after
  // which nothing is left to append.
  for (int n = 0; n <= length; ++n) {
    std::vector<double> expected(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
      expected[k] = plain_g<Model>(settings, x, addsign, n, points[k]);
      ASSERT_EQ(growing.g(n, points[k]), expected[k]) << "n=" << n << " xx=" << points[k];
      // Here n can cut a run of equal states: n = 4 takes the first 1.25 and must leave out the
      // two that follow it.
      ASSERT_EQ(full.g(n, points[k]), expected[k]) << "n=" << n << " xx=" << points[k];
      if (n > 0) {
        // g_next advances g(n - 1, .) by entry n - 1. The previous value comes from the plain
        // recursion, so each step is checked by itself and an error cannot carry over from an
        // earlier one.
        const double previous = plain_g<Model>(settings, x, addsign, n - 1, points[k]);
        ASSERT_EQ(growing.g_next(previous, n - 1, points[k]), expected[k]) << "n=" << n << " xx=" << points[k];
      }
    }
    for (const Scale* scale : {&growing, &full})
      for (const line::Instructions set : instructions) {
        // The results go into many, which therefore has to be as long as points; it is reused, so
        // it must be compared before the next call overwrites it.
        scale->g(n, points, many, set);
        for (std::size_t k = 0; k < points.size(); ++k)
          ASSERT_EQ(many[k], expected[k]) << "n=" << n << " xx=" << points[k] << " instructions "
                                          << static_cast<int>(set) << (scale == &full ? " full" : " growing");
      }
    if (n < length) growing.append({x[n]}, addsign[n], 1);
  }
}

TEST(LearnedScale, EveryWayOfEvaluatingGivesTheRecursionsDouble) {
  // A copy, because norm1d refers to the program's own settings. A bandwidth of 0.7 alters both
  // the kernel's argument and the divisor of the step: a distance of 5 becomes about 7.14.
  core::Settings norm1d_wide = norm1d;
  norm1d_wide.bn = 0.7;
  expect_every_evaluation_matches<Norm1d>(norm1d);
  expect_every_evaluation_matches<Norm1d>(norm1d_wide);
  core::Settings ex1_wide = ex1;
  ex1_wide.bn = 3.0;
  expect_every_evaluation_matches<Ex1>(ex1);
  expect_every_evaluation_matches<Ex1>(ex1_wide);
  expect_every_evaluation_matches<Ex2>(ex2);
}

}  // namespace
