#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/cli.hpp"
#include "core/decimal.hpp"
#include "core/kernels.hpp"
#include "sampler/experiment.hpp"
#include "sampler/memory.hpp"
#include "sampler/targets.hpp"

// The numeric settings of an experiment that a command line may change (--set NAME=VALUE),
// each with its valid range, and the lines with which a run says what it runs with.
namespace sampler {

// One setting: its name, whether it is a whole number, its range [lowest, highest] (with
// lowest itself excluded when lowest_excluded), whether the experiment has it at all,
// and how to read and write it.
template <int D>
struct Setting {
  std::string_view name;
  bool whole = false;
  double lowest = 0.0;
  double highest = 0.0;
  bool lowest_excluded = false;
  bool (*present)(const Experiment<D>&) = nullptr;
  double (*get)(const Experiment<D>&) = nullptr;
  void (*set)(Experiment<D>&, double) = nullptr;

  std::string range() const {
    if (whole) return "a whole number from " + core::shortest(lowest) + " to " + core::shortest(highest);
    if (lowest_excluded) return "a number greater than " + core::shortest(lowest) + " and at most " + core::shortest(highest);
    return "a number from " + core::shortest(lowest) + " to " + core::shortest(highest);
  }
  bool in_range(double value) const {
    return (lowest_excluded ? value > lowest : value >= lowest) && value <= highest;
  }
};

// The settings in the order the record lists them. The ranges keep every formula
// defined: positive bandwidth, kernel shapes and widths, a tail factor 1 + C r >= 1,
// exp(beta) far from overflow, step sizes 1 / (n + 5)^e that decrease, a covariance
// scale's epsilon > 0 (Sigma_n + epsilon I positive definite) and a start-up of at least
// one state (a covariance needs two), robust step sizes that decrease with summable
// squares; the settings of a scale variant are the program's when --scale names it.
// Within them a run's memory is estimated (sampler/memory.hpp) and held to memory_gib.
template <int D>
const std::vector<Setting<D>>& settings_table() {
  using E = Experiment<D>;
  constexpr auto always = [](const E&) { return true; };
  constexpr auto tabled = [](const E& e) { return has_table(e); };
  constexpr auto plotted = [](const E& e) { return e.curves == Curves::plotting_grid; };
  constexpr auto plotted_plane = [](const E& e) { return D == 2 && e.curves == Curves::plotting_grid; };
  constexpr auto covariance = [](const E& e) { return e.scale.kind == core::ScaleKind::covariance; };
  constexpr auto robust = [](const E& e) { return e.scale.kind == core::ScaleKind::covariance_robust; };
#define SAMPLER_SETTING(NAME, WHOLE, LOW, HIGH, EXCLUDED, PRESENT, FIELD)                                  \
  Setting<D> {                                                                                           \
    .name = NAME, .whole = WHOLE, .lowest = LOW, .highest = HIGH, .lowest_excluded = EXCLUDED,            \
    .present = PRESENT, .get = [](const E& e) { return static_cast<double>(e.FIELD); },                  \
    .set = [](E& e, double v) { e.FIELD = static_cast<decltype(e.FIELD)>(v); }                           \
  }
  static const std::vector<Setting<D>> table{
      SAMPLER_SETTING("alpha1", false, 0, 100, true, always, settings.alpha1),
      SAMPLER_SETTING("alpha2", false, 0, 100, true, always, settings.alpha2),
      SAMPLER_SETTING("bn", false, 0, 1000, true, always, settings.bn),
      SAMPLER_SETTING("beta", false, -50, 50, false, always, settings.beta),
      SAMPLER_SETTING("C", false, 0, 1000, false, always, settings.C),
      SAMPLER_SETTING("ggamma", false, -10, 10, false, always, settings.ggamma),
      SAMPLER_SETTING("height", false, 0, 100, true, always, settings.height),
      SAMPLER_SETTING("width", false, 0, 1000, true, always, settings.width),
      SAMPLER_SETTING("eta_exponent", false, 0, 1, true, always, eta_exponent),
      SAMPLER_SETTING("iterations", true, 1, 1000000, false, always, sizes.iterations),
      SAMPLER_SETTING("chains", true, 1, 100, false, always, sizes.chains),
      SAMPLER_SETTING("chain_length", true, 1, 10000000, false, always, sizes.chain_length),
      SAMPLER_SETTING("trials", true, 1, 10000000, false, always, sizes.trials),
      SAMPLER_SETTING("memory_gib", true, 1, 1024, false, always, sizes.memory_gib),
      SAMPLER_SETTING("table_origin", false, -1000000, 1000000, false, tabled, table.origin),
      SAMPLER_SETTING("table_spacing", false, 0, 10000, true, tabled, table.spacing),
      SAMPLER_SETTING("table_cells", true, 1, D == 1 ? 1000000 : 2000, false, tabled, table.cells),
      SAMPLER_SETTING("graphsp", true, 1, 1000, false, plotted, window.graphsp),
      SAMPLER_SETTING("graphleft", true, -1000, 1000, false, plotted, window.graphleft),
      SAMPLER_SETTING("graphright", true, -1000, 1000, false, plotted, window.graphright),
      SAMPLER_SETTING("graphbottom", true, -1000, 1000, false, plotted_plane, window.graphbottom),
      SAMPLER_SETTING("graphtop", true, -1000, 1000, false, plotted_plane, window.graphtop),
      SAMPLER_SETTING("cov_epsilon", false, 0, 1000, true, covariance, covariance.epsilon),
      SAMPLER_SETTING("cov_start", true, 1, 1000000, false, covariance, covariance.start),
      SAMPLER_SETTING("robust_step", false, 0, 1000, true, robust, covariance.robust_step),
      SAMPLER_SETTING("robust_exponent", false, 0.5, 1, true, robust, covariance.robust_exponent),
  };
#undef SAMPLER_SETTING
  return table;
}

// Whether the program has the setting: its experiment uses it and its model reads it
// (absent: the names a model has no use for, such as C where a profile replaces the
// tail factor).
template <int D>
bool has_setting(const Experiment<D>& e, const Setting<D>& setting, std::span<const std::string_view> absent) {
  for (const std::string_view name : absent)
    if (name == setting.name) return false;
  return setting.present(e);
}

// The grid files' points per axis in the plane, at most this many (the grid is square).
inline constexpr int most_grid_points_per_axis = 3000;

// Applies the overrides to e, in order. Returns the reason the first one that is not a
// valid setting of this program fails (unknown, not the program's, malformed, out of
// range, or a window whose bounds do not enclose any point), or an empty string.
template <int D>
std::string apply_overrides(Experiment<D>& e, const std::vector<core::CommandLine::Override>& overrides,
                            std::span<const std::string_view> absent) {
  const Experiment<D> defined = e;
  for (const core::CommandLine::Override& o : overrides) {
    const Setting<D>* setting = nullptr;
    for (const Setting<D>& s : settings_table<D>())
      if (s.name == o.name) setting = &s;
    if (setting == nullptr) return "unknown setting '" + o.name + "'";
    if (!has_setting(defined, *setting, absent)) return "setting '" + o.name + "' is not one of this program's";
    std::optional<double> value;
    if (setting->whole) {
      if (const std::optional<int> whole = core::parse_whole(o.value)) value = *whole;
    } else {
      value = core::parse_real(o.value);
    }
    if (!value || !setting->in_range(*value))
      return "invalid value '" + o.value + "' for setting '" + o.name + "': expected " + setting->range();
    setting->set(e, *value);
  }
  // Every term of g, K * eta(ii) * addsign / bn (core/recursion.hpp), must be a finite
  // double, or g is NaN or infinite at every point the term reaches: |K| is at most
  // max(1, height) for every kernel shape (height for the signed step, 1 for the others)
  // and eta(ii) at most 1, and a sum of such terms (a convex combination of them and 0)
  // stays within half the largest double of the largest of them.
  const double largest_kernel = std::max(1.0, e.settings.height);
  const double largest_double = std::numeric_limits<double>::max();
  if (!(largest_kernel / e.settings.bn <= largest_double / 2))
    return "setting 'bn' (" + core::shortest(e.settings.bn) + ") is too small: the terms of g, K x eta / bn with |K| at most " +
           core::shortest(largest_kernel) + ", would overflow a double and make g NaN; expected bn at least " +
           core::shortest(largest_kernel / (largest_double / 2));
  const Window& w = e.window;
  if (e.curves == Curves::plotting_grid) {
    if (w.graphleft >= w.graphright)
      return "setting 'graphright' (" + std::to_string(w.graphright) + ") must be greater than graphleft (" +
             std::to_string(w.graphleft) + ")";
    if (D == 2 && w.graphbottom >= w.graphtop)
      return "setting 'graphtop' (" + std::to_string(w.graphtop) + ") must be greater than graphbottom (" +
             std::to_string(w.graphbottom) + ")";
    const long widest = std::max(w.graphright - w.graphleft, D == 2 ? w.graphtop - w.graphbottom : 0);
    if (D == 2 && widest * w.graphsp > most_grid_points_per_axis)
      return "settings 'graphsp' and the grid window give " + std::to_string(widest * w.graphsp) +
             " grid points per axis: expected at most " + std::to_string(most_grid_points_per_axis);
  }
  return "";
}

// The experiment a command line runs: the defined one with its overrides, then its scale
// variant (with_scale). Returns the reason it is not a valid run, or an empty string.
// The textbook constant scale of a random walk on a target of this sd in D dimensions.
inline double usual_fixed_scale(int D, double target_sd) { return 2.38 / std::sqrt(static_cast<double>(D)) * target_sd; }

// Whether the kernel is 0 at every argument from `lowest` on: K(lowest) and K at every
// power of two above it are 0. That suffices for the shapes here, each nonzero on one
// stretch of arguments and 0 beyond it (exp(-u^alpha1 / alpha2) until the exponential
// gives +0, the rational kernel everywhere, the signed step on [0, 2 width), the ring on
// [width, 2 width)): a stretch that reaches beyond lowest holds lowest itself or a power
// of two above it, as [width, 2 width) holds one.
inline bool vanishes_from(core::Kernel kernel, const core::Settings& s, double lowest) {
  if (kernel(s, lowest) != 0) return false;
  for (double u = std::exp2(std::ceil(std::log2(lowest))); std::isfinite(u); u *= 2)
    if (kernel(s, u) != 0) return false;
  return true;
}

// The smallest distance between two states that a run tells apart from 0 near the
// unit scale of its targets: the spacing of doubles at 1.
inline constexpr double resolved_distance = std::numeric_limits<double>::epsilon();

// Why bn leaves g without effect, or an empty string: the kernel term K(d / bn) is 0 at
// every distance d of at least resolved_distance, so that g is 0 but exactly at the
// record's own states and the scale learns nothing (the smallest bn that keeps an
// effect found by halving the interval between bn and the range's largest, 1000, in
// the logarithm).
inline std::string without_effect(core::Kernel kernel, const core::Settings& s) {
  const auto vanishes = [&](double bn) { return vanishes_from(kernel, s, resolved_distance / bn); };
  if (!vanishes(s.bn)) return "";
  double low = s.bn;
  double high = 1000;
  for (int k = 0; k < 200 && high > low * (1 + 1e-3); ++k) {
    const double middle = std::sqrt(low) * std::sqrt(high);
    (vanishes(middle) ? low : high) = middle;
  }
  std::string named = "'bn' (" + core::shortest(s.bn) + ")";
  switch (core::shape_of_function(kernel).value_or(core::KernelShape::kernel3)) {
    case core::KernelShape::kernel1:
    case core::KernelShape::kernel2:
      named += ", 'alpha1' (" + core::shortest(s.alpha1) + ") and 'alpha2' (" + core::shortest(s.alpha2) + ")";
      break;
    case core::KernelShape::kernel3:
    case core::KernelShape::kernel4:
      named += " and 'width' (" + core::shortest(s.width) + ")";
      break;
  }
  std::string expected = "expected a kernel that reaches further";
  if (!vanishes(1000)) {
    std::array<char, 32> least{};
    std::snprintf(least.data(), least.size(), "%.3g", high * (1 + 1e-2));
    expected = "expected bn at least " + std::string(least.data());
  }
  return "settings " + named + " leave g without effect: the kernel term K(d / bn) is 0 at every distance d of at " +
         "least " + core::shortest(resolved_distance) + " (the spacing of doubles at 1), so g is 0 but at the record's own " +
         "states; " + expected;
}

// The target of --target takes the place of the model's own (whose sd is target_sd),
// also in the usual fixed scale, which needs a finite sd. With the model's kernel, a bn
// that leaves g without effect is refused (without_effect).
template <int D>
std::string configure(Experiment<D>& run, const Experiment<D>& defined, const core::CommandLine& command_line,
                      std::span<const std::string_view> absent, double target_sd, core::Kernel kernel = nullptr) {
  run = defined;
  run.scale.kind = command_line.scale.kind;  // the variant's own settings are the program's
  std::string reason = apply_overrides(run, command_line.overrides, absent);
  if (!reason.empty()) return reason;
  if (kernel != nullptr) {
    reason = without_effect(kernel, run.settings);
    if (!reason.empty()) return reason;
  }
  std::optional<double> sd = target_sd;
  if (command_line.target) {
    std::variant<targets::Target<D>, std::string> chosen = targets::choose<D>(*command_line.target);
    if (const std::string* refused = std::get_if<std::string>(&chosen)) return *refused;
    run.target = std::get<targets::Target<D>>(chosen);
    sd = targets::usual_sd(targets::describe<D>(run.target));
  }
  core::ScaleVariant scale = command_line.scale;
  if (scale.kind == core::ScaleKind::fixed && scale.fixed == 0.0) {
    if (!sd)
      return "the usual fixed scale needs the target's sd, which is infinite or undefined for target '" +
             command_line.target->name + "' with these parameters: give fixed=S";
    scale.fixed = usual_fixed_scale(D, *sd);
    if (!std::isfinite(scale.fixed))
      return "the usual fixed scale 2.38 / sqrt(" + std::to_string(D) + ") x sd is infinite for " +
             (command_line.target ? "target '" + command_line.target->name + "'" : std::string("this target")) +
             " with these parameters (the mean of its coordinates' variances overflows a double): give fixed=S";
  }
  run = with_scale(run, scale);
  const MemoryEstimate memory = memory_estimate(run);
  if (memory.total() > (static_cast<std::uint64_t>(run.sizes.memory_gib) << 30))
    return "the run needs about " + mebibytes(memory.total()) + " (chains " + mebibytes(memory.chains) +
           ", record " + mebibytes(memory.record) + ", table " + mebibytes(memory.table) + ", grid " +
           mebibytes(memory.grid) + "), more than memory_gib = " + std::to_string(run.sizes.memory_gib) +
           " GiB: --set memory_gib=N raises the limit";
  return reason;
}

// The run's target as the record names it: the model's own (its name, and the same mean
// and sd on every coordinate) or the one --target chose.
template <int D>
targets::Description target_description(const Experiment<D>& run, std::string_view name, double mean, double sd) {
  if (!std::holds_alternative<targets::Defined>(run.target)) return targets::describe<D>(run.target);
  return {.name = std::string(name),
          .parameters = {},
          .coordinates = std::vector<targets::Moments>(D, {.mean = mean, .sd = sd})};
}

// The windows of the run: the scale table's extent (where it has one) and the curve
// files' grid window (where it writes them), each a box on every axis.
template <int D>
targets::Coverage coverage(const Experiment<D>& run) {
  targets::Coverage c;
  if (has_table(run)) {
    targets::Box<D> box;
    box.lowest.fill(run.table.point(0));
    box.highest.fill(run.table.point(run.table.cells));
    c.table = targets::mass<D>(run.target, box);
  }
  if (run.curves == Curves::plotting_grid) {
    const Window& w = run.window;
    targets::Box<D> box;
    box.lowest[0] = w.graphleft;
    box.highest[0] = w.graphright;
    if constexpr (D == 2) {
      box.lowest[1] = w.graphbottom;
      box.highest[1] = w.graphtop;
    }
    c.grid = targets::mass<D>(run.target, box);
  }
  return c;
}

// The name of a scale variant as the command line gives it.
inline std::string scale_name(const core::ScaleVariant& scale) {
  switch (scale.kind) {
    case core::ScaleKind::learned:
      return "learned";
    case core::ScaleKind::without_g:
      return "without-g";
    case core::ScaleKind::global:
      return "global";
    case core::ScaleKind::covariance:
      return "covariance";
    case core::ScaleKind::covariance_robust:
      return "covariance-robust";
    case core::ScaleKind::fixed:
      break;
  }
  return "fixed=" + core::shortest(scale.fixed);
}

// The console lines that open a run with another target, scale or changed settings,
// before "\nHere we go!\n\n", then a line for each window that does not cover the target
// of --target; none for the experiment as defined.
template <int D>
std::string announcement(const Experiment<D>& defined, const Experiment<D>& run,
                         const std::vector<core::CommandLine::Override>& overrides) {
  std::string text;
  if (!std::holds_alternative<targets::Defined>(run.target)) {
    const targets::Description target = targets::describe<D>(run.target);
    text += "Target: " + target.name + " (";
    for (std::size_t k = 0; k < target.parameters.size(); ++k)
      text += (k == 0 ? "" : ", ") + target.parameters[k].first + " = " + core::shortest(target.parameters[k].second);
    text += "; the scale model as defined).\n";
  }
  switch (run.scale.kind) {
    case core::ScaleKind::learned:
      break;
    case core::ScaleKind::without_g:
      text += "Scale: without-g (g left out of every scale; beta adapted as defined).\n";
      break;
    case core::ScaleKind::global:
      text += "Scale: global (sigma = exp(beta) everywhere; beta adapted as defined).\n";
      break;
    case core::ScaleKind::fixed:
      text += "Scale: " + scale_name(run.scale) + " (sigma = " + core::shortest(run.scale.fixed) +
              " everywhere; no adaptation run, its uniforms skipped).\n";
      break;
    case core::ScaleKind::covariance:
      text += "Scale: covariance (proposal N(x, s_d^2 (Sigma_n + eps I)), s_d = 2.38 / sqrt(" + std::to_string(D) +
              "), Sigma_n the adaptation run's empirical covariance, used after cov_start = " +
              std::to_string(run.covariance.start) + " states, eps = cov_epsilon = " +
              core::shortest(run.covariance.epsilon) + "; frozen for the chains; g and beta unused).\n";
      break;
    case core::ScaleKind::covariance_robust:
      text += "Scale: covariance-robust (proposal x + S_n z, S_n lower triangular steered towards acceptance "
              "0.234 with steps min(1, " + core::shortest(run.covariance.robust_step) + " (n + 1)^-" +
              core::shortest(run.covariance.robust_exponent) + "); frozen for the chains; g and beta unused).\n";
      break;
  }
  if (!overrides.empty()) {
    text += "Settings:";
    for (std::size_t k = 0; k < overrides.size(); ++k) {
      for (const Setting<D>& s : settings_table<D>())
        if (s.name == overrides[k].name)
          text += std::string(k == 0 ? " " : ", ") + overrides[k].name + " = " + core::shortest(s.get(run)) +
                  " (defined: " + core::shortest(s.get(defined)) + ")";
    }
    text += ".\n";
  }
  if (!std::holds_alternative<targets::Defined>(run.target)) {
    const targets::Coverage c = coverage(run);
    const std::string square = D == 2 ? "^2" : "";
    const auto share = [](double mass) {
      std::array<char, 32> digits{};
      std::snprintf(digits.data(), digits.size(), "%.3f%%", 100 * mass);
      return std::string(digits.data());
    };
    if (c.table && *c.table < targets::Coverage::covered_mass)
      text += "Window: the scale table [" + core::shortest(run.table.point(0)) + ", " +
              core::shortest(run.table.point(run.table.cells)) + ")" + square + " holds " + share(*c.table) +
              " of the target's mass; outside it the chains take the live scale (--set table_origin, "
              "table_spacing, table_cells widen it).\n";
    if (c.grid && *c.grid < targets::Coverage::covered_mass) {
      const Window& w = run.window;
      std::string box = "[" + std::to_string(w.graphleft) + ", " + std::to_string(w.graphright) + "]";
      if (D == 2) box += " x [" + std::to_string(w.graphbottom) + ", " + std::to_string(w.graphtop) + "]";
      text += "Window: the curve files' grid " + box + " holds " + share(*c.grid) +
              " of the target's mass (--set graphleft, graphright" + (D == 2 ? ", graphbottom, graphtop" : "") +
              " widen it).\n";
    }
  }
  return text;
}

}  // namespace sampler
