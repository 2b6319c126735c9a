// The targets of --target: each log density at points where its value is known in closed
// form, its moments against the density itself (by quadrature), the share of its mass in
// a box against closed forms, and the refusals of names, keys and values.
#include "sampler/targets.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <variant>

#include "sampler/overrides.hpp"

namespace {

using targets::Point1;
using targets::Point2;

template <int D>
targets::Target<D> chosen(const std::string& name, std::vector<std::pair<std::string, std::string>> parameters = {}) {
  const auto made = targets::choose<D>({.name = name, .parameters = std::move(parameters)});
  if (const std::string* reason = std::get_if<std::string>(&made)) ADD_FAILURE() << *reason;
  return std::get<targets::Target<D>>(made);
}

// The reason a request is refused; a failure where it is accepted.
template <int D>
std::string refusal(const targets::Request& request) {
  const auto made = targets::choose<D>(request);
  if (const std::string* reason = std::get_if<std::string>(&made)) return *reason;
  ADD_FAILURE() << "target '" << request.name << "' accepted";
  return "";
}

template <int D>
double logpi(const targets::Target<D>& target, const std::array<double, D>& x) {
  return std::visit(
      [&](const auto& t) -> double {
        if constexpr (std::is_same_v<std::decay_t<decltype(t)>, targets::Defined>)
          return NAN;
        else
          return t.logpi(x);
      },
      target);
}

// A log density at a point, against a value worked out apart from the code. exact: the
// formula is a few exact operations on these arguments, so the doubles agree; else they
// agree within 4e-16 relative (a few roundings of log, log1p and exp).
struct DensityCase {
  std::string name;
  std::function<double()> value;
  double expected;
  bool exact;
};

void PrintTo(const DensityCase& c, std::ostream* os) { *os << c.name; }

class Densities : public testing::TestWithParam<DensityCase> {};

TEST_P(Densities, AtKnownPoints) {
  const DensityCase& c = GetParam();
  const double value = c.value();
  if (c.exact)
    EXPECT_EQ(value, c.expected);
  else
    EXPECT_NEAR(value, c.expected, 4e-16 * std::fabs(c.expected));
}

const double log2 = std::numbers::ln2;

INSTANTIATE_TEST_SUITE_P(
    Targets, Densities,
    testing::Values(
        DensityCase{"student_t_at_0", [] { return logpi<1>(chosen<1>("student-t"), {0.0}); }, 0.0, true},
        DensityCase{"cauchy_at_1", [] { return logpi<1>(chosen<1>("student-t", {{"df", "1"}}), {1.0}); }, -log2, false},
        DensityCase{"student_t_df2_at_2", [] { return logpi<1>(chosen<1>("student-t", {{"df", "2"}}), {2.0}); },
                    -1.5 * std::log(3.0), false},
        DensityCase{"student_t_far_out", [] { return logpi<1>(chosen<1>("student-t"), {1e100}); },
                    -2 * std::log(1e200 / 3), false},
        DensityCase{"scale_mixture_at_0", [] { return logpi<1>(chosen<1>("scale-mixture"), {0.0}); },
                    std::log(0.55), false},
        DensityCase{"scale_mixture_weights", [] {
                      return logpi<1>(chosen<1>("scale-mixture", {{"wide", "4"}, {"weight", "0.2"}}), {2.0});
                    },
                    std::log(0.05 * std::exp(-0.125) + 0.8 * std::exp(-2.0)), false},
        // The narrow component is exp(-5e5) of the wide one: the wide one alone.
        DensityCase{"scale_mixture_far_out", [] { return logpi<1>(chosen<1>("scale-mixture"), {1000.0}); },
                    std::log(0.05) - 5000, false},
        DensityCase{"two_modes_at_a_mode", [] { return logpi<1>(chosen<1>("two-modes"), {10.0}); },
                    std::exp(-50.0), false},
        DensityCase{"two_modes_valley", [] { return logpi<1>(chosen<1>("two-modes"), {5.0}); }, log2 - 12.5, false},
        // Each component is below the smallest double: no -inf, no NaN.
        DensityCase{"two_modes_wide_valley",
                    [] { return logpi<1>(chosen<1>("two-modes", {{"separation", "1000"}}), {500.0}); },
                    log2 - 125000, false},
        DensityCase{"two_modes_beyond", [] { return logpi<1>(chosen<1>("two-modes", {{"separation", "100"}}), {-100.0}); },
                    -5000.0, true},
        DensityCase{"ridge_on_its_crest", [] { return logpi<2>(chosen<2>("ridge", {{"b", "0.25"}}), {10.0, 0.0}); },
                    -0.5, true},
        DensityCase{"ridge_off_its_crest", [] { return logpi<2>(chosen<2>("ridge", {{"b", "0.25"}}), {0.0, -5.0}); },
                    -450.0, true},
        DensityCase{"ridge_flat", [] { return logpi<2>(chosen<2>("ridge", {{"b", "0"}}), {20.0, 3.0}); }, -6.5, true},
        DensityCase{"funnel_at_its_centre", [] { return logpi<2>(chosen<2>("funnel"), {0.0, 1.0}); }, -0.5, true},
        DensityCase{"funnel_neck", [] { return logpi<2>(chosen<2>("funnel", {{"sd", "2"}}), {-4.0, 0.01}); },
                    -2.0 + 2.0 - 0.5e-4 * std::exp(4.0), false},
        DensityCase{"mixture_between", [] { return logpi<2>(chosen<2>("mixture"), {3.0, 3.0}); }, log2 - 9, false},
        DensityCase{"mixture_far_mode", [] { return logpi<2>(chosen<2>("mixture", {{"separation", "100"}}), {100.0, 100.0}); },
                    0.0, true},
        DensityCase{"correlated_along", [] { return logpi<2>(chosen<2>("correlated", {{"rho", "0.5"}}), {1.0, -1.0}); },
                    -2.0, true},
        DensityCase{"correlated_none", [] { return logpi<2>(chosen<2>("correlated", {{"rho", "0"}}), {3.0, 4.0}); },
                    -12.5, true}),
    [](const auto& param_info) { return param_info.param.name; });

// The mean and sd of every coordinate as the record gives them, against the moments of
// the density exp(logpi) by the trapezoidal rule on a fine grid over a box that leaves
// out less than 1e-9 of the mass (of the first two moments, for the normal mixtures); the
// bands are the quadrature's error. Student t with 5 degrees of freedom: its x^2 density
// falls as |x|^-4, so the box [-4e4, 4e4] leaves out 3e-14 of the variance.
template <int D>
std::array<targets::Moments, D> moments_by_quadrature(const targets::Target<D>& target, double half_width, int points) {
  const double h = 2 * half_width / (points - 1);
  std::array<double, D> sum{}, square{};
  double mass = 0.0;
  std::array<double, D> x{};
  const auto add = [&](double weight) {
    const double p = weight * std::exp(logpi<D>(target, x));
    mass += p;
    for (int c = 0; c < D; ++c) {
      sum[c] += p * x[c];
      square[c] += p * x[c] * x[c];
    }
  };
  for (int i = 0; i < points; ++i) {
    x[0] = -half_width + i * h;
    if constexpr (D == 1) {
      add(i == 0 || i == points - 1 ? 0.5 : 1.0);
    } else {
      for (int j = 0; j < points; ++j) {
        x[1] = -half_width + j * h;
        add((i == 0 || i == points - 1 ? 0.5 : 1.0) * (j == 0 || j == points - 1 ? 0.5 : 1.0));
      }
    }
  }
  std::array<targets::Moments, D> m;
  for (int c = 0; c < D; ++c) {
    const double mean = sum[c] / mass;
    m[c] = {.mean = mean, .sd = std::sqrt(square[c] / mass - mean * mean)};
  }
  return m;
}

template <int D>
void expect_moments(const targets::Target<D>& target, double half_width, int points, double band) {
  const targets::Description d = targets::describe<D>(target);
  const std::array<targets::Moments, D> q = moments_by_quadrature<D>(target, half_width, points);
  ASSERT_EQ(d.coordinates.size(), static_cast<std::size_t>(D));
  for (int c = 0; c < D; ++c) {
    EXPECT_NEAR(*d.coordinates[c].mean, *q[c].mean, band) << d.name << " coordinate " << c;
    EXPECT_NEAR(*d.coordinates[c].sd, *q[c].sd, band * *q[c].sd) << d.name << " coordinate " << c;
  }
}

TEST(TargetMoments, AgreeWithTheDensity) {
  expect_moments<1>(chosen<1>("student-t", {{"df", "5"}}), 4e4, 8000001, 1e-6);
  expect_moments<1>(chosen<1>("scale-mixture", {{"wide", "6"}, {"weight", "0.3"}}), 100, 100001, 1e-9);
  expect_moments<1>(chosen<1>("two-modes", {{"separation", "7"}}), 50, 100001, 1e-9);
  expect_moments<2>(chosen<2>("ridge", {{"b", "0.01"}}), 70, 2801, 1e-6);
  expect_moments<2>(chosen<2>("mixture", {{"separation", "4"}}), 12, 1201, 1e-9);
  expect_moments<2>(chosen<2>("correlated", {{"rho", "-0.8"}}), 10, 1001, 1e-9);
}

TEST(TargetMoments, InfiniteOrUndefinedAreAbsent) {
  // Student t: mean for df > 1 only, sd for df > 2 only; the funnel's x2 has variance
  // E[exp(v)] = exp(sd^2 / 2).
  const auto of = [](const targets::Target<1>& t) { return targets::describe<1>(t).coordinates[0]; };
  EXPECT_EQ(of(chosen<1>("student-t", {{"df", "3"}})).sd, std::sqrt(3.0));
  EXPECT_EQ(of(chosen<1>("student-t", {{"df", "2"}})).mean, 0.0);
  EXPECT_FALSE(of(chosen<1>("student-t", {{"df", "2"}})).sd);
  EXPECT_FALSE(of(chosen<1>("student-t", {{"df", "1"}})).mean);
  const targets::Description funnel = targets::describe<2>(chosen<2>("funnel", {{"sd", "2"}}));
  EXPECT_EQ(funnel.coordinates[0].sd, 2.0);
  EXPECT_EQ(funnel.coordinates[1].sd, std::exp(1.0));
  EXPECT_FALSE(targets::usual_sd(targets::describe<1>(chosen<1>("student-t", {{"df", "2"}}))));
  EXPECT_EQ(targets::usual_sd(targets::describe<2>(chosen<2>("mixture"))), std::sqrt(10.0));
}

TEST(TargetMass, InBoxesAgainstClosedForms) {
  const double one_sd = std::erf(1 / std::numbers::sqrt2);  // N(0, 1) in [-1, 1]
  const auto mass1 = [](const targets::Target<1>& t, double lo, double hi) {
    return targets::mass<1>(t, {.lowest = {lo}, .highest = {hi}});
  };
  const auto mass2 = [](const targets::Target<2>& t, Point2 lo, Point2 hi) {
    return targets::mass<2>(t, {.lowest = lo, .highest = hi});
  };
  // Cauchy: atan(x) / pi; t with 2 degrees of freedom: P(|t| < a) = a / sqrt(2 + a^2).
  EXPECT_NEAR(mass1(chosen<1>("student-t", {{"df", "1"}}), -1, 1), 0.5, 1e-12);
  EXPECT_NEAR(mass1(chosen<1>("student-t", {{"df", "2"}}), -50, 50), 50 / std::sqrt(2502.0), 1e-12);
  EXPECT_NEAR(mass1(chosen<1>("scale-mixture"), -1, 1), 0.5 * std::erf(0.1 / std::numbers::sqrt2) + 0.5 * one_sd, 1e-15);
  EXPECT_NEAR(mass1(chosen<1>("two-modes"), 9, 11), one_sd / 2, 1e-15);
  EXPECT_NEAR(mass2(chosen<2>("correlated", {{"rho", "0"}}), {-1, -1}, {1, 1}), one_sd * one_sd, 1e-12);
  EXPECT_NEAR(mass2(chosen<2>("correlated", {{"rho", "0.9"}}), {0, -30}, {30, 30}), 0.5, 1e-12);
  EXPECT_NEAR(mass2(chosen<2>("mixture"), {-30, -30}, {3, 30}), 0.5, 1e-12);
  EXPECT_NEAR(mass2(chosen<2>("ridge"), {0, -1e4}, {100, 1e4}), 0.5, 1e-12);
  EXPECT_NEAR(mass2(chosen<2>("funnel"), {-40, 0}, {40, 1e9}), 0.5, 1e-12);
  // The funnel's neck and mouth: most of its mass lies beyond the planar grid's 30.
  EXPECT_LT(mass2(chosen<2>("funnel"), {-30, -30}, {30, 30}), 0.99);
}

TEST(TargetCoverage, OfTheRunsWindows) {
  // The planar table [-5, 5)^2 holds half a mode of the mixture at (6, 6); the grid
  // [-30, 30]^2 all of it; a run without table or curves has no window to judge.
  sampler::Experiment<2> e{.table = {.origin = -5.0, .spacing = 0.1, .cells = 100},
                           .curves = sampler::Curves::plotting_grid,
                           .sampling = sampler::SamplingScale::tabulated,
                           .target = chosen<2>("mixture")};
  const targets::Coverage c = sampler::coverage(e);
  const double near_mode = std::erf(5 / std::numbers::sqrt2);  // N(0, 1) in [-5, 5]
  const double far_mode = (std::erfc(1 / std::numbers::sqrt2) - std::erfc(11 / std::numbers::sqrt2)) / 2;  // N(6, 1)
  EXPECT_NEAR(*c.table, (near_mode * near_mode + far_mode * far_mode) / 2, 1e-12);
  EXPECT_NEAR(*c.grid, 1.0, 1e-12);
  EXPECT_FALSE(c.covers());
  const targets::Coverage none = sampler::coverage(sampler::with_scale(e, {.kind = core::ScaleKind::global}));
  EXPECT_FALSE(none.table || none.grid);
  EXPECT_TRUE(none.covers());
}

// Requests that name no target of the dimension, or parameters that are not its own or
// out of range: the one line the program prints before its usage.
struct Refusal {
  std::string name;
  int dimension;
  targets::Request request;
  std::string reason;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class TargetRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(TargetRefusals, NameTheCause) {
  const Refusal& r = GetParam();
  EXPECT_EQ(r.dimension == 1 ? refusal<1>(r.request) : refusal<2>(r.request), r.reason);
}

const std::string line_names = "expected student-t, scale-mixture or two-modes";
const std::string plane_names = "expected ridge, funnel, mixture or correlated";

INSTANTIATE_TEST_SUITE_P(
    Requests, TargetRefusals,
    testing::Values(
        Refusal{"unknown_on_the_line", 1, {.name = "normal", .parameters = {}}, "unknown target 'normal': " + line_names},
        Refusal{"unknown_in_the_plane", 2, {.name = "Funnel", .parameters = {}}, "unknown target 'Funnel': " + plane_names},
        Refusal{"planar_on_the_line", 1, {.name = "funnel", .parameters = {}},
                "target 'funnel' is a target in the plane and this program samples on the line: " + line_names},
        Refusal{"line_in_the_plane", 2, {.name = "two-modes", .parameters = {}},
                "target 'two-modes' is a target on the line and this program samples in the plane: " + plane_names},
        Refusal{"unknown_key", 1, {.name = "scale-mixture", .parameters = {{"sd", "2"}}},
                "target 'scale-mixture' has no parameter 'sd': expected wide or weight"},
        Refusal{"df_zero", 1, {.name = "student-t", .parameters = {{"df", "0"}}},
                "invalid value '0' for parameter 'df' of target 'student-t': expected a number greater than 0"},
        Refusal{"df_infinite", 1, {.name = "student-t", .parameters = {{"df", "inf"}}},
                "invalid value 'inf' for parameter 'df' of target 'student-t': expected a number greater than 0"},
        Refusal{"weight_one", 1, {.name = "scale-mixture", .parameters = {{"wide", "3"}, {"weight", "1"}}},
                "invalid value '1' for parameter 'weight' of target 'scale-mixture': expected a number greater "
                "than 0 and less than 1"},
        Refusal{"wide_negative", 1, {.name = "scale-mixture", .parameters = {{"wide", "-3"}}},
                "invalid value '-3' for parameter 'wide' of target 'scale-mixture': expected a number greater than 0"},
        Refusal{"separation_zero", 1, {.name = "two-modes", .parameters = {{"separation", "0"}}},
                "invalid value '0' for parameter 'separation' of target 'two-modes': expected a number greater than 0"},
        Refusal{"b_negative", 2, {.name = "ridge", .parameters = {{"b", "-0.01"}}},
                "invalid value '-0.01' for parameter 'b' of target 'ridge': expected a number from 0 up"},
        Refusal{"sd_not_a_number", 2, {.name = "funnel", .parameters = {{"sd", "three"}}},
                "invalid value 'three' for parameter 'sd' of target 'funnel': expected a number greater than 0"},
        Refusal{"rho_minus_one", 2, {.name = "correlated", .parameters = {{"rho", "-1"}}},
                "invalid value '-1' for parameter 'rho' of target 'correlated': expected a number greater than -1 "
                "and less than 1"},
        // In range, but the moments overflow a double, or the density is NaN where the
        // adaptation run starts (sd^2 underflows to 0: 0 / -0).
        Refusal{"separation_sd_overflows", 1, {.name = "two-modes", .parameters = {{"separation", "1e155"}}},
                "target 'two-modes' with separation = 1e+155 has an sd that overflows a double: expected parameters "
                "whose moments are finite"},
        Refusal{"wide_sd_overflows", 1, {.name = "scale-mixture", .parameters = {{"wide", "1e200"}}},
                "target 'scale-mixture' with wide = 1e+200, weight = 0.5 has an sd that overflows a double: expected "
                "parameters whose moments are finite"},
        Refusal{"funnel_sd_overflows", 2, {.name = "funnel", .parameters = {{"sd", "54"}}},
                "target 'funnel' with sd = 54 has an sd of coordinate 2 that overflows a double: expected parameters "
                "whose moments are finite"},
        Refusal{"ridge_sd_overflows", 2, {.name = "ridge", .parameters = {{"b", "1e200"}}},
                "target 'ridge' with b = 1e+200 has an sd of coordinate 2 that overflows a double: expected "
                "parameters whose moments are finite"},
        Refusal{"funnel_nan_at_the_origin", 2, {.name = "funnel", .parameters = {{"sd", "1e-170"}}},
                "target 'funnel' with sd = 1e-170 has a log density that is NaN at the origin, where the adaptation "
                "run starts: expected parameters whose density is defined there"},
        Refusal{"wide_nan_at_the_origin", 1, {.name = "scale-mixture", .parameters = {{"wide", "1e-170"}}},
                "target 'scale-mixture' with wide = 1e-170, weight = 0.5 has a log density that is NaN at the "
                "origin, where the adaptation run starts: expected parameters whose density is defined there"},
        Refusal{"rho_nan", 2, {.name = "correlated", .parameters = {{"rho", "nan"}}},
                "invalid value 'nan' for parameter 'rho' of target 'correlated': expected a number greater than -1 "
                "and less than 1"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(Requests, TakeDefaultsForWhatTheyLeaveOut) {
  const targets::Description mixture =
      targets::describe<1>(chosen<1>("scale-mixture", {{"weight", "0.25"}}));
  EXPECT_EQ(mixture.name, "scale-mixture");
  EXPECT_EQ(mixture.parameters, (std::vector<std::pair<std::string, double>>{{"wide", 10}, {"weight", 0.25}}));
  EXPECT_EQ(targets::describe<2>(chosen<2>("ridge", {{"b", "0"}})).parameters,
            (std::vector<std::pair<std::string, double>>{{"b", 0}}));
  EXPECT_EQ(targets::describe<2>(chosen<2>("funnel")).parameters, (std::vector<std::pair<std::string, double>>{{"sd", 3}}));
}

}  // namespace
