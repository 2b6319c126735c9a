/*
 * Names the chain files and appends the timing lines to a report that the caller has opened and
 * closes afterwards.
 */
#include "twodim/report.hpp"

namespace twodim {

std::string chain_file_name(int k) { return "xlist" + std::to_string(k + 1); }

void write_phase_times(core::OutputFile& out, Scale scale, const PhaseTimes& times) {
  out.printf("it takes %f seconds to run the adaptation algorithm\n", times.adaptation);
  if (scale == Scale::tabulated) {
    out.printf("it takes %f seconds to compute g and sigma\n", times.tabulation);
    out.printf("it takes %f seconds to plot g and sigma\n", times.grid_files);
  } else {
    // Printed even when no grid files were written, then with the field's initial 0.
    out.printf("it takes %f seconds to compute g and sigma\n", times.grid_files);
  }
  static const char* const ordinal[] = {"first", "second", "third", "fourth", "fifth"};
  // The bound matches both the names above and the size of times.chains, so all three change
  // together.
  for (int k = 0; k < 5; ++k)
    out.printf("it takes %f seconds to generate the %s Markov Chain\n", times.chains[k],
               ordinal[k]);
  out.printf("it takes %f seconds to test the local acceptance\n", times.local_acceptance);
}

}  // namespace twodim
