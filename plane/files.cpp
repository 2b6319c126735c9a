/*
 * Writes the trajectory, chain and report as text, the first two as assignments of the form name =
 * c(...). The trajectory opens and closes its own file, while chains and reports go to a file the
 * caller opened and still has to close.
 */
#include "plane/files.hpp"

#include "sampler/report.hpp"

namespace plane {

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

void write_report(core::OutputFile& out, const sampler::Experiment<2>& experiment,
                  const sampler::ReportValues& values) {
  // The estimates set the count, so report_points needs at least as many entries; point (5, 5)
  // with estimate 0.25 prints "alpha(5.000000,5.000000) is about 0.250000".
  for (std::size_t k = 0; k < values.estimates.size(); ++k)
    out.printf("alpha(%f,%f) is about %f\n", experiment.report_points[k][0], experiment.report_points[k][1],
               values.estimates[k]);
  sampler::write_phase_times(out, values.times, scale_timings(experiment, values.times));
}

std::vector<std::pair<const char*, double>> scale_timings(const sampler::Experiment<2>& experiment,
                                                          const sampler::PhaseTimes& times) {
  // The labels are string literals, so the returned pointers stay valid.
  if (experiment.sampling == sampler::SamplingScale::tabulated)
    return {{"compute g and sigma", times.tabulation}, {"plot g and sigma", times.curves}};
  return {{"compute g and sigma", times.curves}};
}

}  // namespace plane
