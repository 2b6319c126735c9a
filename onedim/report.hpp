#pragma once

#include <array>

#include "core/output.hpp"
#include "onedim/experiment.hpp"

namespace onedim {

// The eight phase times of a run in seconds: the adaptation run, the curves, the five
// production chains and the local acceptance estimates.
using PhaseTimes = std::array<double, 8>;

// The eight timing lines that close the run report.
void write_timings(core::OutputFile& out, Curves curves, const PhaseTimes& times);

}  // namespace onedim
