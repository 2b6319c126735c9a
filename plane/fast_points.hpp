#pragma once

#include <memory>
#include <span>

#include "core/kernels.hpp"
#include "core/recursion.hpp"
#include "core/settings.hpp"

// The certified fast g of the plane at single points anywhere, for the accept tests at
// the live scale: one evaluation spreads the record over the vector lanes, the
// recursion unrolled to a sum (certified/unrolled_sum.hpp) whose coefficients are formed
// once per record. The bound beside each value is derived in plane/fast_plan.hpp
// (section 6); the grid files' evaluation (plane/certified_grid.hpp) shares its plan.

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

// The fast g at single points anywhere. Its values carry the bound of FastValue.
class FastPoints {
 public:
  struct PointPlan;

  // No fast path: every value is uncovered.
  FastPoints() = default;
  // The plan for g(nn, ., .) of this record, when this processor and these settings
  // have a fast path and the record meets the bound's premises (normal coefficients
  // among them). For tests, bound_factor (>= 1) multiplies every bound.
  FastPoints(const GridModel& model, const RecordView& record, int nn, double bound_factor = 1.0);

  bool available() const { return plan_ != nullptr; }

  // The fast value at (a, b), on this thread; status uncovered without a plan.
  FastValue at(double a, double b) const;

 private:
  std::shared_ptr<const PointPlan> plan_;
  double bound_factor_ = 1.0;
};

}  // namespace plane
