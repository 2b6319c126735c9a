#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cli.hpp"
#include "sampler/experiment.hpp"
#include "sampler/record.hpp"

// The numeric settings of an experiment that a command line may change (--set NAME=VALUE),
// each with its valid range, and the lines with which a run says what it runs with.
namespace sampler {

// A value as the console and the messages show it: a whole number in digits, any other
// the shortest decimal that reads back as the same double.
inline std::string shortest(double value) {
  if (value == std::trunc(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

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
    if (whole) return "a whole number from " + shortest(lowest) + " to " + shortest(highest);
    if (lowest_excluded) return "a number greater than " + shortest(lowest) + " and at most " + shortest(highest);
    return "a number from " + shortest(lowest) + " to " + shortest(highest);
  }
  bool in_range(double value) const {
    return (lowest_excluded ? value > lowest : value >= lowest) && value <= highest;
  }
};

// The settings in the order the record lists them. The ranges keep every formula
// defined: positive bandwidth, kernel shapes and widths, a tail factor 1 + C r >= 1,
// exp(beta) far from overflow, step sizes 1 / (n + 5)^e that decrease; the sizes keep
// a run's memory within a few gigabytes (the plane's table and grid are squares).
template <int D>
const std::vector<Setting<D>>& settings_table() {
  using E = Experiment<D>;
  constexpr auto always = [](const E&) { return true; };
  constexpr auto tabled = [](const E& e) {
    return e.sampling == SamplingScale::tabulated || e.curves == Curves::table;
  };
  constexpr auto plotted = [](const E& e) { return e.curves == Curves::plotting_grid; };
  constexpr auto plotted_plane = [](const E& e) { return D == 2 && e.curves == Curves::plotting_grid; };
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
      SAMPLER_SETTING("table_origin", false, -1000000, 1000000, false, tabled, table.origin),
      SAMPLER_SETTING("table_spacing", false, 0, 10000, true, tabled, table.spacing),
      SAMPLER_SETTING("table_cells", true, 1, D == 1 ? 1000000 : 2000, false, tabled, table.cells),
      SAMPLER_SETTING("graphsp", true, 1, 1000, false, plotted, window.graphsp),
      SAMPLER_SETTING("graphleft", true, -1000, 1000, false, plotted, window.graphleft),
      SAMPLER_SETTING("graphright", true, -1000, 1000, false, plotted, window.graphright),
      SAMPLER_SETTING("graphbottom", true, -1000, 1000, false, plotted_plane, window.graphbottom),
      SAMPLER_SETTING("graphtop", true, -1000, 1000, false, plotted_plane, window.graphtop),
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

// Every setting the program has (in its defined experiment), with its value in the run's,
// in the table's order.
template <int D>
std::vector<SettingValue> settings_of(const Experiment<D>& defined, const Experiment<D>& run,
                                      std::span<const std::string_view> absent) {
  std::vector<SettingValue> values;
  for (const Setting<D>& s : settings_table<D>())
    if (has_setting(defined, s, absent)) values.push_back({.name = std::string(s.name), .value = s.get(run), .whole = s.whole});
  return values;
}

// The experiment a command line runs: the defined one with its overrides, then its scale
// variant (with_scale). Returns the reason it is not a valid run, or an empty string.
// The textbook constant scale of a random walk on a target of this sd in D dimensions.
inline double usual_fixed_scale(int D, double target_sd) { return 2.38 / std::sqrt(static_cast<double>(D)) * target_sd; }

template <int D>
std::string configure(Experiment<D>& run, const Experiment<D>& defined, const core::CommandLine& command_line,
                      std::span<const std::string_view> absent, double target_sd) {
  run = defined;
  std::string reason = apply_overrides(run, command_line.overrides, absent);
  if (!reason.empty()) return reason;
  core::ScaleVariant scale = command_line.scale;
  if (scale.kind == core::ScaleKind::fixed && scale.fixed == 0.0) scale.fixed = usual_fixed_scale(D, target_sd);
  run = with_scale(run, scale);
  return reason;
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
    case core::ScaleKind::fixed:
      break;
  }
  return "fixed=" + shortest(scale.fixed);
}

// The console lines that open a run with another scale or changed settings, before
// "\nHere we go!\n\n"; none for the experiment as defined.
template <int D>
std::string announcement(const Experiment<D>& defined, const Experiment<D>& run,
                         const std::vector<core::CommandLine::Override>& overrides) {
  std::string text;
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
      text += "Scale: " + scale_name(run.scale) + " (sigma = " + shortest(run.scale.fixed) +
              " everywhere; no adaptation run, its uniforms skipped).\n";
      break;
  }
  if (!overrides.empty()) {
    text += "Settings:";
    for (std::size_t k = 0; k < overrides.size(); ++k) {
      for (const Setting<D>& s : settings_table<D>())
        if (s.name == overrides[k].name)
          text += std::string(k == 0 ? " " : ", ") + overrides[k].name + " = " + shortest(s.get(run)) +
                  " (defined: " + shortest(s.get(defined)) + ")";
    }
    text += ".\n";
  }
  return text;
}

}  // namespace sampler
