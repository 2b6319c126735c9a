/*
 * Turns a finished run's values into R statements and a plain-text report. Curve values come
 * either from a table, through table_curve_values, or from evaluation at the points of
 * plotting_grid; write_curves then writes both curves the same way. Curve and trajectory files are
 * closed here, while the chain and report files are left open for their caller.
 */
#include "line/files.hpp"

#include "sampler/report.hpp"

namespace line {

namespace {

// The table must not be empty, since back() is read unconditionally. Entries 1, 2, 3 become 1, 2,
// 3, 3.
std::vector<double> with_last_twice(std::span<const double> table) {
  std::vector<double> curve;
  curve.reserve(table.size() + 1);
  curve.assign(table.begin(), table.end());
  curve.push_back(table.back());
  return curve;
}

// The curve file `variable`, already announced and opened, from its values: on the
// plotting grid with the plot command that draws it.
void write_curve(core::OutputFile& file, const char* variable, std::span<const double> values,
                 const sampler::Experiment<1>& experiment) {
  file.block(std::string(variable) + " = c(", values, ")\n\n");
  if (experiment.curves == sampler::Curves::plotting_grid) {
    const sampler::Window& window = experiment.window;
    // The R range includes both ends, so it matches plotting_grid point for point: bounds -2 and 2
    // with graphsp 10 give -20:20, 41 abscissas for 41 values.
    file.printf("plot(((%d:%d)/%d), %s, type='l')\n\n", window.graphleft * window.graphsp,
                window.graphright * window.graphsp, window.graphsp, variable);
  }
  file.close();
}

}  // namespace

sampler::CurveValues table_curve_values(std::span<const double> appg, std::span<const double> appsig) {
  return {.g = with_last_twice(appg), .sigma = with_last_twice(appsig)};
}

// gvals is closed by the first write_curve, before sigvals is opened, so the caller cannot write
// to it afterwards.
void write_curves(core::OutputFile& gvals, const sampler::Experiment<1>& experiment,
                  const sampler::CurveValues& values) {
  write_curve(gvals, "gvals", values.g, experiment);
  core::OutputFile sigvals = core::announce_and_open("Writing sigvals ...\n", "sigvals");
  write_curve(sigvals, "sigvals", values.sigma, experiment);
}

std::vector<double> plotting_grid(const sampler::Window& window) {
  const double graphsp = window.graphsp;
  const double graphleft = window.graphleft;
  const double graphright = window.graphright;
  std::vector<double> points;
  // The bounds are held as doubles so that i / graphsp keeps its fraction. The strict comparison
  // leaves the right end to the push below, which adds graphright exactly once.
  for (int i = static_cast<int>(graphleft * graphsp); i < graphright * graphsp; ++i) points.push_back(i / graphsp);
  points.push_back(graphright);
  return points;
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

void write_report(core::OutputFile& out, const sampler::Experiment<1>& experiment,
                  const sampler::ReportValues& values) {
  const int length = experiment.sizes.chain_length;
  out.printf("Accepted %d out of %d (%.3f%%).\n", values.last_accepted, length,
             core::percent(values.last_accepted, static_cast<double>(length)));
  out.printf("final beta = %f\n", values.beta);
  // Estimates pair with report points by index, so there must be at least as many points as
  // estimates.
  for (std::size_t k = 0; k < values.estimates.size(); ++k)
    out.printf("alpha(%f) is %f\n", experiment.report_points[k][0], values.estimates[k]);
  sampler::write_phase_times(out, values.times, scale_timings(experiment, values.times));
}

std::vector<std::pair<const char*, double>> scale_timings(const sampler::Experiment<1>& experiment,
                                                          const sampler::PhaseTimes& times) {
  return {{experiment.curves == sampler::Curves::table ? "compute g and sigma" : "plot g and sigma", times.curves}};
}

}  // namespace line
