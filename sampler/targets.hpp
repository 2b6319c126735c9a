#pragma once

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/cli.hpp"
#include "core/numeric.hpp"

// The targets a run may sample in place of its experiment's own (--target NAME:KEY=VALUE,...).
// Each is one definition: its name, its parameters with their defaults and ranges, its log
// density up to a constant, the mean and sd of each coordinate, and the share of its mass
// in a box (which says whether a table or grid window covers it). Only the log density
// enters a run; the scale model, its kernel, tail factor and variants stay as defined.
namespace targets {

// A parameter of a target: its name, its default, and its range, lowest < value (or
// lowest <= value when lowest_included), and value < highest when highest is finite.
struct Parameter {
  std::string_view name;
  double fallback = 0.0;
  double lowest = 0.0;
  bool lowest_included = false;
  double highest = std::numeric_limits<double>::infinity();

  bool admits(double value) const {
    return (lowest_included ? value >= lowest : value > lowest) && value < highest;
  }
  std::string range() const;
};

// The mean and sd of one coordinate; nothing where it is infinite or undefined.
struct Moments {
  std::optional<double> mean;
  std::optional<double> sd;
};

// A box [lowest, highest] on each axis (a window's bounds, a table's extent).
template <int D>
struct Box {
  std::array<double, D> lowest{};
  std::array<double, D> highest{};
};

// The mass of N(mean, sd^2) in [lowest, highest].
double normal_mass(double lowest, double highest, double mean, double sd);
// The integral of f over [lowest, highest] by Simpson's rule on 20000 intervals: for the
// smooth densities here, on windows of at most a few thousand sds, far closer than the
// percent that a window's coverage is judged by.
template <class F>
double integral(const F& f, double lowest, double highest) {
  constexpr int intervals = 20000;
  if (!(lowest < highest)) return 0.0;
  const double h = (highest - lowest) / intervals;
  double sum = f(lowest) + f(highest);
  for (int k = 1; k < intervals; ++k) sum += (k % 2 == 1 ? 4.0 : 2.0) * f(lowest + k * h);
  return sum * h / 3.0;
}

// log(exp(a) + exp(b)) without overflow or underflow to -inf: the larger plus
// log1p(exp(-|a - b|)).
inline double log_sum_exp(double a, double b) {
  const double larger = a > b ? a : b;
  const double smaller = a > b ? b : a;
  return larger + std::log1p(std::exp(smaller - larger));
}

using Point1 = std::array<double, 1>;
using Point2 = std::array<double, 2>;

// The experiment's own target: the model's logpi, its name and moments (line::Line,
// plane::Plane).
struct Defined {};

// Student t with df degrees of freedom, unit scale: heavy tails, polynomial for every df.
struct StudentT {
  static constexpr int dimension = 1;
  static constexpr std::string_view name = "student-t";
  static constexpr std::array<Parameter, 1> parameters{{{.name = "df", .fallback = 3}}};
  double df = 3;

  static StudentT with(std::span<const double> v) { return {.df = v[0]}; }
  std::vector<double> values() const { return {df}; }
  // -(df + 1) / 2 * log(1 + x^2 / df)
  double logpi(const Point1& x) const { return -(df + 1) / 2 * std::log1p(core::sq(x[0]) / df); }
  // mean 0 for df > 1, sd sqrt(df / (df - 2)) for df > 2
  std::array<Moments, 1> coordinates() const {
    Moments m;
    if (df > 1) m.mean = 0.0;
    if (df > 2) m.sd = std::sqrt(df / (df - 2));
    return {m};
  }
  double mass(const Box<1>& box) const;
};

// weight * N(0, wide^2) + (1 - weight) * N(0, 1): a narrow core in wide tails.
struct ScaleMixture {
  static constexpr int dimension = 1;
  static constexpr std::string_view name = "scale-mixture";
  static constexpr std::array<Parameter, 2> parameters{
      {{.name = "wide", .fallback = 10}, {.name = "weight", .fallback = 0.5, .highest = 1}}};
  double wide = 10;
  double weight = 0.5;

  static ScaleMixture with(std::span<const double> v) { return {.wide = v[0], .weight = v[1]}; }
  std::vector<double> values() const { return {wide, weight}; }
  // log(weight / wide * exp(-x^2 / (2 wide^2)) + (1 - weight) * exp(-x^2 / 2))
  double logpi(const Point1& x) const {
    const double x2 = core::sq(x[0]);
    return log_sum_exp(std::log(weight) - std::log(wide) - x2 / (2 * core::sq(wide)), std::log1p(-weight) - x2 / 2);
  }
  std::array<Moments, 1> coordinates() const {
    return {Moments{.mean = 0.0, .sd = std::sqrt(weight * core::sq(wide) + (1 - weight))}};
  }
  double mass(const Box<1>& box) const;
};

// The equal-weight mixture of N(0, 1) and N(separation, 1): two modes with a valley
// between them, exp(-separation^2 / 8) deep relative to the modes.
struct TwoModes {
  static constexpr int dimension = 1;
  static constexpr std::string_view name = "two-modes";
  static constexpr std::array<Parameter, 1> parameters{{{.name = "separation", .fallback = 10}}};
  double separation = 10;

  static TwoModes with(std::span<const double> v) { return {.separation = v[0]}; }
  std::vector<double> values() const { return {separation}; }
  // log(exp(-x^2 / 2) + exp(-(x - separation)^2 / 2))
  double logpi(const Point1& x) const {
    return log_sum_exp(core::sq(x[0]) / -2.0, core::sq(x[0] - separation) / -2.0);
  }
  std::array<Moments, 1> coordinates() const {
    return {Moments{.mean = separation / 2, .sd = std::sqrt(1 + core::sq(separation) / 4)}};
  }
  double mass(const Box<1>& box) const;
};

// A curved ridge: x1 ~ N(0, 10^2), x2 + b (x1^2 - 100) ~ N(0, 1) given x1; the ridge's
// width stays 1 while its direction turns with x1.
struct Ridge {
  static constexpr int dimension = 2;
  static constexpr std::string_view name = "ridge";
  static constexpr std::array<Parameter, 1> parameters{{{.name = "b", .fallback = 0.05, .lowest_included = true}}};
  double b = 0.05;

  static Ridge with(std::span<const double> v) { return {.b = v[0]}; }
  std::vector<double> values() const { return {b}; }
  // -x1^2 / 200 - (x2 + b (x1^2 - 100))^2 / 2
  double logpi(const Point2& x) const {
    return core::sq(x[0]) / -200.0 - core::sq(x[1] + b * (core::sq(x[0]) - 100)) / 2.0;
  }
  // x2 = -b (x1^2 - 100) + e: mean 0, variance 1 + b^2 Var(x1^2) = 1 + 20000 b^2
  std::array<Moments, 2> coordinates() const {
    return {Moments{.mean = 0.0, .sd = 10.0}, Moments{.mean = 0.0, .sd = std::sqrt(1 + 20000 * core::sq(b))}};
  }
  double mass(const Box<2>& box) const;
};

// A funnel: x1 = v ~ N(0, sd^2), x2 | v ~ N(0, exp(v)); the scale of x2 changes by a
// factor exp(sd) over one sd of v.
struct Funnel {
  static constexpr int dimension = 2;
  static constexpr std::string_view name = "funnel";
  static constexpr std::array<Parameter, 1> parameters{{{.name = "sd", .fallback = 3}}};
  double sd = 3;

  static Funnel with(std::span<const double> v) { return {.sd = v[0]}; }
  std::vector<double> values() const { return {sd}; }
  // -v^2 / (2 sd^2) - v / 2 - x2^2 / (2 exp(v))
  double logpi(const Point2& x) const {
    const double v = x[0];
    return core::sq(v) / (-2 * core::sq(sd)) - v / 2 - core::sq(x[1]) / (2 * std::exp(v));
  }
  // Var(x2) = E[exp(v)] = exp(sd^2 / 2)
  std::array<Moments, 2> coordinates() const {
    return {Moments{.mean = 0.0, .sd = sd}, Moments{.mean = 0.0, .sd = std::exp(core::sq(sd) / 4)}};
  }
  double mass(const Box<2>& box) const;
};

// The equal-weight mixture of unit-covariance normals at (0, 0) and (separation,
// separation).
struct Mixture {
  static constexpr int dimension = 2;
  static constexpr std::string_view name = "mixture";
  static constexpr std::array<Parameter, 1> parameters{{{.name = "separation", .fallback = 6}}};
  double separation = 6;

  static Mixture with(std::span<const double> v) { return {.separation = v[0]}; }
  std::vector<double> values() const { return {separation}; }
  // log(exp(-|x|^2 / 2) + exp(-|x - (separation, separation)|^2 / 2))
  double logpi(const Point2& x) const {
    const double near = (core::sq(x[0]) + core::sq(x[1])) / -2.0;
    const double far = (core::sq(x[0] - separation) + core::sq(x[1] - separation)) / -2.0;
    return log_sum_exp(near, far);
  }
  std::array<Moments, 2> coordinates() const {
    const Moments m{.mean = separation / 2, .sd = std::sqrt(1 + core::sq(separation) / 4)};
    return {m, m};
  }
  double mass(const Box<2>& box) const;
};

// The normal with unit variances and correlation rho: condition number (1 + rho) / (1 - rho).
struct Correlated {
  static constexpr int dimension = 2;
  static constexpr std::string_view name = "correlated";
  static constexpr std::array<Parameter, 1> parameters{{{.name = "rho", .fallback = 0.9, .lowest = -1, .highest = 1}}};
  double rho = 0.9;

  static Correlated with(std::span<const double> v) { return {.rho = v[0]}; }
  std::vector<double> values() const { return {rho}; }
  // -(x1^2 - 2 rho x1 x2 + x2^2) / (2 (1 - rho^2))
  double logpi(const Point2& x) const {
    return -(core::sq(x[0]) - 2 * rho * x[0] * x[1] + core::sq(x[1])) / (2 * (1 - core::sq(rho)));
  }
  std::array<Moments, 2> coordinates() const { return {Moments{.mean = 0.0, .sd = 1.0}, Moments{.mean = 0.0, .sd = 1.0}}; }
  double mass(const Box<2>& box) const;
};

// The targets of each dimension; Defined, the experiment's own, first.
template <int D>
struct Targets;
template <>
struct Targets<1> {
  using type = std::variant<Defined, StudentT, ScaleMixture, TwoModes>;
};
template <>
struct Targets<2> {
  using type = std::variant<Defined, Ridge, Funnel, Mixture, Correlated>;
};
template <int D>
using Target = typename Targets<D>::type;

using Request = core::TargetRequest;

// The target of a D-dimensional run that a request names, its parameters read and
// checked (the others at their defaults), or the reason it is not one: an unknown name,
// a target of the other dimension, an unknown key, a value that is not a number or
// outside its range.
template <int D>
std::variant<Target<D>, std::string> choose(const Request& request);

// A chosen target's name, parameters and moments, as the run record and console give them.
struct Description {
  std::string name;
  std::vector<std::pair<std::string, double>> parameters;
  std::vector<Moments> coordinates;
};

// The description of a target other than Defined.
template <int D>
Description describe(const Target<D>& target);

// The share of the target's mass in the box (a target other than Defined).
template <int D>
double mass(const Target<D>& target, const Box<D>& box);

// How much of the target's mass a run's windows hold: the scale table's (where the
// chains sample with the table; outside it they take the live scale) and the grid
// window of the curve files; nothing for a window the run does not have. A window
// covers the target when it holds at least covered_mass of it.
struct Coverage {
  std::optional<double> table;
  std::optional<double> grid;
  static constexpr double covered_mass = 0.99;
  bool covers() const { return table.value_or(1.0) >= covered_mass && grid.value_or(1.0) >= covered_mass; }
};

// The sd the usual fixed scale 2.38 / sqrt(D) sd takes: the root of the coordinates'
// mean variance; nothing when a variance is infinite or undefined.
std::optional<double> usual_sd(const Description& description);

}  // namespace targets
