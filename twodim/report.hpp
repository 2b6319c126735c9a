#pragma once

#include <array>
#include <string>

#include "core/output.hpp"
#include "twodim/experiment.hpp"

namespace twodim {

// The processor seconds of every phase, as the run report prints them.
struct PhaseTimes {
  double adaptation = 0.0;  // from the reading after seeding to after the final-beta line
  double tabulation = 0.0;  // the scale tabulation
  double grid_files = 0.0;  // with a table: tabulation and grid files; 0 without grid files
  std::array<double, 5> chains{};
  double local_acceptance = 0.0;
};

// The seven points of the local acceptance estimate, in report order.
inline constexpr std::array<std::array<double, 2>, 7> estimate_points{
    {{0, 0}, {0, 2}, {5, 5}, {2, 10}, {10, 10}, {20, 50}, {50, 50}}};

// The file name of production chain k (0 to 4): xlist1 to xlist5.
std::string chain_file_name(int k);

// The timing lines of the report, in order. With a table: adaptation, "compute g and
// sigma" for the tabulation, "plot g and sigma" for tabulation and grid files, the five
// chains, the local acceptance (nine lines). With the live scale there is no tabulation
// and "compute g and sigma" times the grid files (eight lines).
void write_phase_times(core::OutputFile& out, Scale scale, const PhaseTimes& times);

}  // namespace twodim
