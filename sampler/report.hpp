#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/output.hpp"
#include "sampler/experiment.hpp"

namespace sampler {

// The timing lines that close every run report, in order: the adaptation run, the
// scale's lines (each "compute g and sigma" or "plot g and sigma" with its seconds, as
// the dimension reports them), each chain, the local acceptance.
void write_phase_times(core::OutputFile& out, const PhaseTimes& times,
                       const std::vector<std::pair<const char*, double>>& scale_lines);

// The same lines as activities ("run the adaptation algorithm", ...) with their seconds.
std::vector<std::pair<std::string, double>> phase_times(const PhaseTimes& times,
                                                        const std::vector<std::pair<const char*, double>>& scale_lines);

}  // namespace sampler
