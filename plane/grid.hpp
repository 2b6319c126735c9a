#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/output.hpp"
#include "core/settings.hpp"
#include "sampler/experiment.hpp"
#include "plane/model.hpp"

namespace plane {

// One axis of the grid files: k / graphsp in floating point for k = low * graphsp up to
// high * graphsp - 2, then high itself. The point (high * graphsp - 1) / graphsp is left
// out, so the last step is twice the others.
std::vector<double> grid_axis(int graphsp, int low, int high);

// The two axes of the grid files: first coordinate from graphleft to graphright,
// second from graphbottom to graphtop.
struct GridPoints {
  std::vector<double> first;
  std::vector<double> second;

  std::size_t points() const { return first.size() * second.size(); }
};

GridPoints grid_points(const sampler::Window& window);

// g(nn, a, b) at every grid point in file order, first axis outer: the value at
// (first[i], second[j]) is element i * second.size() + j. Points are spread over all
// threads; each is one plain evaluation, so the values do not depend on the count.
template <core::Kernel K>
std::vector<double> grid_g_values(const LearnedScale<K>& model, int nn, const GridPoints& axes) {
  const std::size_t columns = axes.second.size();
  const std::ptrdiff_t points = static_cast<std::ptrdiff_t>(axes.points());
  std::vector<double> values(axes.points());
#pragma omp parallel for schedule(dynamic, 64)
  for (std::ptrdiff_t k = 0; k < points; ++k) {
    const auto point = static_cast<std::size_t>(k);
    values[point] = model.g(nn, axes.first[point / columns], axes.second[point % columns]);
  }
  return values;
}

// sigma at every grid point from its g value, with the final beta.
std::vector<double> grid_sigma_values(const core::Settings& settings, double beta,
                                      const GridPoints& axes, std::span<const double> g_values);

// Writes gvals (already announced and opened, so that an unwritable folder fails
// before the values are computed) from the g values, closes it, then writes sigvals.
// Each holds one block; its last value is followed by ")\n" and nothing more.
void write_grid_files(core::OutputFile& gvals, const sampler::CurveValues& values);

}  // namespace plane
