#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/cli.hpp"
#include "sampler/experiment.hpp"
#include "sampler/memory.hpp"
#include "sampler/model.hpp"
#include "sampler/overrides.hpp"
#include "sampler/report.hpp"
#include "sampler/targets.hpp"

// The description of an experiment: every fact of a run that its command line fixes, as
// --describe prints it and run.json holds it, formed from the same tables that the
// parser (settings_table, configure) and the writers (curve_axes, scale_timings) use.
// The analysis reads a run through it, so a fact stated here is stated nowhere else.
namespace sampler {

// The version of the description's layout: raised when a key changes its meaning or goes;
// a new key leaves it as it is.
inline constexpr int description_schema = 1;

// A setting of the program, its value in the run, its value as defined, and its range.
struct SettingDescription {
  std::string name;
  double value = 0.0;
  double defined = 0.0;
  bool whole = false;
  double lowest = 0.0;
  double highest = 0.0;
  bool lowest_excluded = false;
};

// An axis of the curve files: points - 1 points first + k * spacing (k from 0), then last.
// The points of the run's own axis are those products or quotients to the last bits.
struct AxisDescription {
  double first = 0.0;
  double spacing = 0.0;
  int points = 0;
  double last = 0.0;
};

struct ExperimentDescription {
  std::string program;
  int dimension = 1;
  targets::Description target;      // the run's
  std::string defined_target;       // the name of the model's own target
  std::optional<targets::Coverage> window;  // with --target: how much of it the windows hold
  std::string scale;                // as --scale names it
  std::optional<double> fixed_scale;
  std::vector<SettingDescription> settings;  // every setting of the program, in the table's order
  Sizes sizes;                      // the counts that size the run (figures derived from them go beside)
  MemoryEstimate memory;            // what the run holds at its peak (sampler/memory.hpp)
  std::uint64_t kernel_terms = 0;   // the kernel terms its adaptation run forms, at most
  std::optional<TableGrid> table;   // the scale table, on every axis; none without one
  std::string curves;               // "table", "plotting grid" or "none"
  std::vector<AxisDescription> axes;  // of the curve files, the first axis outer; none without them
  std::string sampling;             // "tabulated" or "live"
  std::vector<std::string> files;   // the files the run writes, in the order it writes them
  std::vector<std::vector<double>> report_points;
  std::string estimate;             // "mean probability" or "acceptance count"
  std::vector<std::string> timings; // the activity of each timing line of the report
};

// The description as JSON, keys in a fixed order, indented by two, ending with a newline.
std::string description_text(const ExperimentDescription& description);

// The axis of these points, with the spacing of the grid they belong to.
inline AxisDescription axis_of(const std::vector<double>& points, double spacing) {
  if (points.empty()) return {.first = 0.0, .spacing = spacing, .points = 0, .last = 0.0};
  return {.first = points.front(), .spacing = spacing, .points = static_cast<int>(points.size()), .last = points.back()};
}

// The experiment `run`, configured from `defined` by the command line c, as program
// `program` of model M describes it.
template <Model M>
ExperimentDescription describe(std::string_view program, const Experiment<M::dimension>& defined,
                               const Experiment<M::dimension>& run, const core::CommandLine& c) {
  constexpr int D = M::dimension;
  ExperimentDescription d;
  d.program = std::string(program);
  d.dimension = D;
  d.target = target_description(run, M::target_name, M::target_mean, M::target_sd);
  d.defined_target = std::string(M::target_name);
  if (c.target) d.window = coverage(run);
  d.scale = scale_name(run.scale);
  if (run.scale.kind == core::ScaleKind::fixed) d.fixed_scale = run.scale.fixed;
  Experiment<D> offered = defined;  // a scale variant's settings are the program's under it
  offered.scale.kind = run.scale.kind;
  for (const Setting<D>& s : settings_table<D>())
    if (has_setting(offered, s, M::absent_settings))
      d.settings.push_back({.name = std::string(s.name),
                            .value = s.get(run),
                            .defined = s.get(defined),
                            .whole = s.whole,
                            .lowest = s.lowest,
                            .highest = s.highest,
                            .lowest_excluded = s.lowest_excluded});
  d.sizes = run.sizes;
  d.memory = memory_estimate(run);
  d.kernel_terms = run.scale.kind == core::ScaleKind::learned ? adaptation_kernel_terms(run.sizes.iterations) : 0;
  if (run.sampling == SamplingScale::tabulated || run.curves == Curves::table) d.table = run.table;
  switch (run.curves) {
    case Curves::table:
      d.curves = "table";
      break;
    case Curves::plotting_grid:
      d.curves = "plotting grid";
      break;
    case Curves::none:
      d.curves = "none";
      break;
  }
  if (run.curves != Curves::none) {
    const double spacing = run.curves == Curves::table ? run.table.spacing : 1.0 / run.window.graphsp;
    for (const std::vector<double>& points : M::curve_axes(run)) d.axes.push_back(axis_of(points, spacing));
  }
  d.sampling = run.sampling == SamplingScale::tabulated ? "tabulated" : "live";
  if (c.record) d.files.push_back("run.json");
  if (run.curves != Curves::none) d.files.insert(d.files.end(), {"gvals", "sigvals"});
  if (run.trajectory == Trajectory::written) d.files.push_back("xvals");
  for (int k = 1; k <= run.sizes.chains; ++k) d.files.push_back("xlist" + std::to_string(k));
  d.files.push_back("out");
  for (const auto& point : run.report_points) d.report_points.emplace_back(point.begin(), point.end());
  d.estimate = run.estimate == Estimate::mean_probability ? "mean probability" : "acceptance count";
  PhaseTimes times;
  times.chains.assign(run.sizes.chains, 0.0);
  for (const auto& [activity, seconds] : phase_times(times, M::scale_timings(run, times)))
    d.timings.push_back(activity);
  return d;
}

}  // namespace sampler
