#include "sampler/report.hpp"

namespace sampler {

void write_phase_times(core::OutputFile& out, const PhaseTimes& times,
                       const std::vector<std::pair<const char*, double>>& scale_lines) {
  out.printf("it takes %f seconds to run the adaptation algorithm\n", times.adaptation);
  for (const auto& [activity, seconds] : scale_lines) out.printf("it takes %f seconds to %s\n", seconds, activity);
  for (std::size_t k = 0; k < times.chains.size(); ++k)
    out.printf("it takes %f seconds to generate the %s Markov Chain\n", times.chains[k],
               ordinal(static_cast<int>(k)).c_str());
  out.printf("it takes %f seconds to test the local acceptance\n", times.local_acceptance);
}

}  // namespace sampler
