#include "line/files.hpp"

#include "sampler/report.hpp"

namespace line {

namespace {

void write_table_curve(const char* message, const char* name, const char* header, std::span<const double> table) {
  std::vector<double> curve;
  curve.reserve(table.size() + 1);
  curve.assign(table.begin(), table.end());
  curve.push_back(table.back());
  core::OutputFile file = core::announce_and_open(message, name);
  file.block(header, curve, ")\n\n");
  file.close();
}

}  // namespace

void write_table_curves(std::span<const double> appg, std::span<const double> appsig) {
  write_table_curve("Writing gvals ...\n", "gvals", "gvals = c(", appg);
  write_table_curve("Writing sigvals ...\n", "sigvals", "sigvals = c(", appsig);
}

std::vector<double> plotting_grid(const sampler::Window& window) {
  const double graphsp = window.graphsp;
  const double graphleft = window.graphleft;
  const double graphright = window.graphright;
  std::vector<double> points;
  for (int i = static_cast<int>(graphleft * graphsp); i < graphright * graphsp; ++i) points.push_back(i / graphsp);
  points.push_back(graphright);
  return points;
}

void write_plotting_curve(core::OutputFile& file, const char* variable, std::span<const double> values,
                          const sampler::Window& window) {
  file.block(std::string(variable) + " = c(", values, ")\n\n");
  file.printf("plot(((%d:%d)/%d), %s, type='l')\n\n", window.graphleft * window.graphsp,
              window.graphright * window.graphsp, window.graphsp, variable);
}

void write_trajectory(std::span<const double> x) {
  core::OutputFile xvals = core::announce_and_open("Writing xvals ...\n", "xvals");
  xvals.block("xvals = c(", x, ")\n\n");
  xvals.text("hist(xvals)");
  xvals.close();
}

void write_chain(core::OutputFile& file, const std::array<std::vector<double>, 1>& states) {
  file.block("xlist=c(", states[0], ")\n\n");
}

void write_report(core::OutputFile& out, const sampler::Experiment<1>& experiment, int last_accepted,
                  double beta, std::span<const double> estimates, const sampler::PhaseTimes& times) {
  const int length = experiment.sizes.chain_length;
  out.printf("Accepted %d out of %d (%.3f%%).\n", last_accepted, length,
             core::percent(last_accepted, static_cast<double>(length)));
  out.printf("final beta = %f\n", beta);
  for (std::size_t k = 0; k < estimates.size(); ++k)
    out.printf("alpha(%f) is %f\n", experiment.report_points[k][0], estimates[k]);
  sampler::write_phase_times(out, times, scale_timings(experiment, times));
}

std::vector<std::pair<const char*, double>> scale_timings(const sampler::Experiment<1>& experiment,
                                                          const sampler::PhaseTimes& times) {
  return {{experiment.curves == sampler::Curves::table ? "compute g and sigma" : "plot g and sigma", times.curves}};
}

}  // namespace line
