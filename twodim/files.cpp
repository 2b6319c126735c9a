/*
 * Writes the adaptation record and a chain's states as c(...) vectors, and the run report's
 * estimate and timing lines. The trajectory writer opens and closes its own file; the other two
 * append to one the caller opened and leave it open.
 */
#include "twodim/files.hpp"

namespace twodim {

void write_trajectory(std::span<const double> x1, std::span<const double> x2) {
  core::OutputFile xvals = core::announce_and_open("Writing xvals ...\n", "xvals");
  xvals.block("xvals1 = c(", x1, ")\n\n");
  xvals.block("xvals2 = c(", x2, ")\n\n");
  xvals.text("plot(xvals1,xvals2)");
  xvals.close();
}

void write_chain(core::OutputFile& file, const std::array<std::vector<double>, 2>& states) {
  file.block("xlist1=c(", states[0], ")\n\n");
  file.block("xlist2=c(", states[1], ")\n\n");
  file.text("\n\n");
}

void write_report(core::OutputFile& out, const sampler::Experiment<2>& experiment, std::span<const double> estimates,
                  const sampler::PhaseTimes& times) {
  // estimates[k] is printed beside report_points[k], so there must be at least as many report
  // points as estimates.
  for (std::size_t k = 0; k < estimates.size(); ++k)
    out.printf("alpha(%f,%f) is about %f\n", experiment.report_points[k][0], experiment.report_points[k][1],
               estimates[k]);
  out.printf("it takes %f seconds to run the adaptation algorithm\n", times.adaptation);
  if (experiment.sampling == sampler::SamplingScale::tabulated) {
    out.printf("it takes %f seconds to compute g and sigma\n", times.tabulation);
    out.printf("it takes %f seconds to plot g and sigma\n", times.curves);
  } else {
    // Without a table the curve time takes over the label tabulation has above, so the report is
    // one line shorter.
    out.printf("it takes %f seconds to compute g and sigma\n", times.curves);
  }
  for (std::size_t k = 0; k < times.chains.size(); ++k)
    out.printf("it takes %f seconds to generate the %s Markov Chain\n", times.chains[k],
               sampler::ordinal(static_cast<int>(k)).c_str());
  out.printf("it takes %f seconds to test the local acceptance\n", times.local_acceptance);
}

}  // namespace twodim
