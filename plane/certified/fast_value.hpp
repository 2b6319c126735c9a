#pragma once

#include <span>

#include "core/kernels.hpp"
#include "core/recursion.hpp"
#include "core/settings.hpp"

// The words of the plane's certified fast g: what it evaluates (the model and the
// record) and what a fast value claims. The grid files' evaluation
// (plane/certified/certified_grid.hpp), the single points (plane/certified/fast_points.hpp)
// and the plan they share (plane/certified/fast_plan.hpp) speak them.

namespace plane {

// What the grid values depend on besides the record: the kernel (one of the shapes
// core::kernel1 to core::kernel4), the settings it and sigma read (alpha1, alpha2, bn,
// C, ggamma, height, width) and the final beta.
struct GridModel {
  core::Kernel kernel = core::kernel1;
  core::Settings settings;
  double beta = 0.0;
};

// The adaptation record as g reads it: x[0], x[1] and the step tables (weight and
// 1 - eta per index). Entries 0 to nn - 1 are used.
struct RecordView {
  std::span<const double> first;
  std::span<const double> second;
  const core::StepTables* tables = nullptr;
};

// What a fast value claims about the plain one.
enum class FastStatus {
  bounded,   // |g - g_E| <= bound
  inactive,  // every kernel term is exactly zero on both sides, so g_E is +0
  equal,     // step kernel, every term on the same side of each edge: g == g_E
  uncovered, // a step edge too close to call, or a non-finite value: no claim
};

// For bounded values |g - g_E| <= bound + 2^-1074 (the last term only where the fast
// side ran scaled and its value is subnormal once unscaled), and sign is +1 or -1 when
// g_E is certainly positive or negative, 0 when the interval may hold zero.
struct FastValue {
  double g = 0.0;
  double bound = 0.0;
  int sign = 0;
  FastStatus status = FastStatus::uncovered;
};

// True when this processor, its floating-point mode and these settings have a fast path.
bool fast_path_available(const GridModel& model);

}  // namespace plane
