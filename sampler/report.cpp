/*
 * Turns the seconds of a run's phases into the closing lines of its report. One function builds
 * the ordered list of activities and the other prints that same list, so a new phase needs adding
 * only where the list is built.
 */
#include "sampler/report.hpp"

namespace sampler {

std::vector<std::pair<std::string, double>> phase_times(const PhaseTimes& times,
                                                        const std::vector<std::pair<const char*, double>>& scale_lines) {
  std::vector<std::pair<std::string, double>> lines{{"run the adaptation algorithm", times.adaptation}};
  for (const auto& [activity, seconds] : scale_lines) lines.emplace_back(activity, seconds);
  // The index passed to ordinal counts from 0; with no chains, no line is added.
  for (std::size_t k = 0; k < times.chains.size(); ++k)
    lines.emplace_back("generate the " + ordinal(static_cast<int>(k)) + " Markov Chain", times.chains[k]);
  lines.emplace_back("test the local acceptance", times.local_acceptance);
  return lines;
}

void write_phase_times(core::OutputFile& out, const PhaseTimes& times,
                       const std::vector<std::pair<const char*, double>>& scale_lines) {
  for (const auto& [activity, seconds] : phase_times(times, scale_lines))
    out.printf("it takes %f seconds to %s\n", seconds, activity.c_str());
}

}  // namespace sampler
