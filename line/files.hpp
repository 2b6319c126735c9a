#pragma once

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "core/output.hpp"
#include "sampler/experiment.hpp"

// The line's result files: the curves, the trajectory, a chain and the run report.
namespace line {

// The curve files' values from the table: its entries in index order, then the last once
// more.
sampler::CurveValues table_curve_values(std::span<const double> appg, std::span<const double> appsig);

// The points of the plotting grid: the integers i from graphleft * graphsp while
// i < graphright * graphsp, each at i / graphsp, then graphright.
std::vector<double> plotting_grid(const sampler::Window& window);

// gvals (already announced and opened) and sigvals from their values: one block each, with
// the plot command that draws it on the plotting grid.
void write_curves(core::OutputFile& gvals, const sampler::Experiment<1>& experiment,
                  const sampler::CurveValues& values);

// xvals: the adaptation trajectory, with the command that draws its histogram.
void write_trajectory(std::span<const double> x);

// A production chain, into its file: one block "xlist".
void write_chain(core::OutputFile& file, const std::array<std::vector<double>, 1>& states);

// The report's timing lines of the scale with their seconds: "compute g and sigma" from
// the table, "plot g and sigma" on the plotting grid.
std::vector<std::pair<const char*, double>> scale_timings(const sampler::Experiment<1>& experiment,
                                                          const sampler::PhaseTimes& times);

// The run report: the last chain's acceptance, the final beta, the estimates at the
// report points and the eight timing lines: the adaptation, the curves ("compute g and
// sigma" from the table, "plot g and sigma" on the plotting grid), the five chains and
// the local acceptance.
void write_report(core::OutputFile& out, const sampler::Experiment<1>& experiment,
                  const sampler::ReportValues& values);

}  // namespace line
