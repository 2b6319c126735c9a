/*
 * Prints the phase times as eight fixed sentences, in slot order, to a report the caller has
 * opened and closes itself.
 */
#include "onedim/report.hpp"

namespace onedim {

void write_timings(core::OutputFile& out, Curves curves, const PhaseTimes& times) {
  out.printf("it takes %f seconds to run the adaptation algorithm\n", times[0]);
  // Both branches read the same slot; only the verb depends on the curve source.
  if (curves == Curves::table)
    out.printf("it takes %f seconds to compute g and sigma\n", times[1]);
  else
    out.printf("it takes %f seconds to plot g and sigma\n", times[1]);
  // Chain k is stored in times[1 + k], so chain 1 reads slot 2 and chain 5 slot 6.
  out.printf("it takes %f seconds to generate the first Markov Chain\n", times[2]);
  out.printf("it takes %f seconds to generate the second Markov Chain\n", times[3]);
  out.printf("it takes %f seconds to generate the third Markov Chain\n", times[4]);
  out.printf("it takes %f seconds to generate the fourth Markov Chain\n", times[5]);
  out.printf("it takes %f seconds to generate the fifth Markov Chain\n", times[6]);
  out.printf("it takes %f seconds to test the local acceptance\n", times[7]);
}

}  // namespace onedim
