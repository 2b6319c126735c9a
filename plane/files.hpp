#pragma once

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "core/output.hpp"
#include "sampler/experiment.hpp"

// The plane's result files besides the grid files (grid.hpp): the trajectory, a chain
// and the run report.
namespace plane {

// The seven points of the local acceptance estimate, in report order.
inline const std::vector<std::array<double, 2>> estimate_points{
    {0, 0}, {0, 2}, {5, 5}, {2, 10}, {10, 10}, {20, 50}, {50, 50}};

// The table of every tabulated planar program: 100 x 100 cells over [-5, 5)^2.
inline constexpr sampler::TableGrid standard_table{.origin = -5.0, .spacing = 0.1, .cells = 100};

// xvals: the adaptation trajectory, both coordinates, with the command that plots it.
void write_trajectory(std::span<const double> x1, std::span<const double> x2);

// A production chain, into its file: the blocks xlist1 and xlist2 of its coordinates.
void write_chain(core::OutputFile& file, const std::array<std::vector<double>, 2>& states);

// The report's timing lines of the scale with their seconds: with a table "compute g and
// sigma" for the tabulation and "plot g and sigma" for the tabulation and the grid files;
// with the live scale "compute g and sigma" for the grid files.
std::vector<std::pair<const char*, double>> scale_timings(const sampler::Experiment<2>& experiment,
                                                          const sampler::PhaseTimes& times);

// The run report: the estimates at the report points, then the timing lines (the
// values' acceptance and beta are the line's report's alone). With a
// table: the adaptation, "compute g and sigma" for the tabulation, "plot g and sigma"
// for the tabulation and the grid files, the chains, the local acceptance. With the live
// scale there is no tabulation and "compute g and sigma" times the grid files.
void write_report(core::OutputFile& out, const sampler::Experiment<2>& experiment,
                  const sampler::ReportValues& values);

}  // namespace plane
