#pragma once

#include <memory>

#include "plane/certified/fast_value.hpp"

// The certified fast g of the plane at single points anywhere, for the accept tests at
// the live scale: one evaluation spreads the record over the vector lanes, the
// recursion unrolled to a sum (certified/unrolled_sum.hpp) whose coefficients are formed
// once per record. The bound beside each value is derived in plane/certified/fast_plan.hpp
// (section 6); the grid files' evaluation (plane/certified/certified_grid.hpp) shares its plan.

namespace plane {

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
