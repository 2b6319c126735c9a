/*
 * Builds the grid axes, computes sigma over their product and writes the g and sigma values. The
 * flat order, second axis fastest, ties these steps together: g_values must already follow it.
 */
#include "plane/grid.hpp"

namespace plane {

std::vector<double> grid_axis(int graphsp, int low, int high) {
  std::vector<double> axis;
  axis.reserve(static_cast<std::size_t>((high - low) * graphsp));
  // With graphsp 10, low -5 and high 5, k runs from -50 to 48, giving -5.0 to 4.8; the 5 appended
  // after the loop makes 100 values, exactly the reserved number.
  for (int k = low * graphsp; k < high * graphsp - 1; ++k)
    axis.push_back(static_cast<double>(k) / static_cast<double>(graphsp));
  axis.push_back(static_cast<double>(high));
  return axis;
}

GridPoints grid_points(const sampler::Window& window) {
  return GridPoints{.first = grid_axis(window.graphsp, window.graphleft, window.graphright),
                    .second = grid_axis(window.graphsp, window.graphbottom, window.graphtop)};
}

std::vector<double> grid_sigma_values(const core::Settings& settings, double beta,
                                      const GridPoints& axes, std::span<const double> g_values) {
  const std::size_t columns = axes.second.size();
  const std::ptrdiff_t points = static_cast<std::ptrdiff_t>(axes.points());
  std::vector<double> values(axes.points());
#pragma omp parallel for schedule(static)
  // Each pass writes only its own element, so the threads need no locking. With 100 columns, point
  // 250 is first[2], second[50].
  for (std::ptrdiff_t k = 0; k < points; ++k) {
    const auto point = static_cast<std::size_t>(k);
    values[point] = sigma_from_g(settings, beta, g_values[point], axes.first[point / columns],
                                 axes.second[point % columns]);
  }
  return values;
}

void write_grid_files(core::OutputFile& gvals, const sampler::CurveValues& values) {
  gvals.block("gvals = c(", values.g, ")\n");
  gvals.close();
  core::OutputFile sigvals = core::announce_and_open("Writing sigvals ...\n", "sigvals");
  sigvals.block("sigvals = c(", values.sigma, ")\n");
  sigvals.close();
}

}  // namespace plane
