/*
 * Evaluates a weighted sum of kernel values over a record at one point, with an error bound beside
 * it, in AVX2 vectors. The constructor builds a padded plan once, and copies of the object share
 * it unchanged. Each at() call picks the loop compiled for the plan's variant, runs it over all
 * entries and turns the raw sums and flag into a FastValue.
 */
#include "plane/certified/fast_points.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "certified/floating_point.hpp"
#include "plane/certified/fast_plan.hpp"

namespace plane {

// A plan for points anywhere, with the record laid out for four entries per vector:
// entries nn to count - 1 repeat entry nn - 1 with c = b = 0, so they add nothing and
// flag nothing new.
struct FastPoints::PointPlan {
  fast::Plan plan;
  int count = 0;
  std::vector<double> x0, x1, c, b;
};

namespace {

using namespace fast;

// Adds entries l to l + 3 to the running lanes: k * c into f, and |k| * b into sum, where the
// andnot with -0.0 clears the sign of k.
template <Variant V, bool Masked>
CERTIFIED_AVX2 CERTIFIED_AVX2_INLINE void point_term(const FastPoints::PointPlan& p, int l, __m256d a,
                                           __m256d b, LaneState& st) {
  const __m256d db = _mm256_sub_pd(b, _mm256_loadu_pd(&p.x1[l]));
  const __m256d da = _mm256_sub_pd(a, _mm256_loadu_pd(&p.x0[l]));
  const __m256d d2 = _mm256_add_pd(_mm256_mul_pd(db, db), _mm256_mul_pd(da, da));
  const __m256d k = kernel_lanes<V, Masked>(p.plan, d2, st.flag);
  st.f = _mm256_fmadd_pd(k, _mm256_loadu_pd(&p.c[l]), st.f);
  st.sum = _mm256_fmadd_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), k), _mm256_loadu_pd(&p.b[l]), st.sum);
}

// The terms first to end - 1 (multiples of lanes) of the sum at (a, b).
template <Variant V, bool Masked>
CERTIFIED_AVX2 Raw point_sum(const FastPoints::PointPlan& p, double a, double b, int first, int end) {
  const __m256d va = _mm256_set1_pd(a);
  const __m256d vb = _mm256_set1_pd(b);
  LaneState s0{_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
  LaneState s1 = s0;
  // Each pass covers entries l to l + 7 in two separate accumulators, so neither chain of
  // additions waits for the other.
  for (int l = first; l < end; l += lanes) {
    point_term<V, Masked>(p, l, va, vb, s0);
    point_term<V, Masked>(p, l + 4, va, vb, s1);
  }
  alignas(32) double g[4], sum[4];
  _mm256_store_pd(g, _mm256_add_pd(s0.f, s1.f));
  _mm256_store_pd(sum, _mm256_add_pd(s0.sum, s1.sum));
  // Only the sign bit of each flag lane is read, and one set bit among the eight flags the whole
  // sum.
  const int flags = _mm256_movemask_pd(_mm256_or_pd(s0.flag, s1.flag));
  return Raw{.g = (g[0] + g[1]) + (g[2] + g[3]), .sum = (sum[0] + sum[1]) + (sum[2] + sum[3]), .flag = flags != 0};
}

using PointFunction = Raw (*)(const FastPoints::PointPlan&, double, double, int, int);

PointFunction point_function(const Plan& plan) {
  return instance_for(plan, [](auto i) -> PointFunction {
    return point_sum<decltype(i)::variant, decltype(i)::masked>;
  });
}

}  // namespace

FastPoints::FastPoints(const GridModel& model, const RecordView& record, int nn,
                       double bound_factor)
    : bound_factor_(bound_factor) {
  if (!fast_path_available(model)) return;
  std::optional<fast::Plan> plan = fast::make_plan(model, record, nn, nullptr);
  // The padding below reads entry nn - 1, so an empty record has to leave here, with plan_ still
  // null.
  if (!plan || nn == 0 || !plan->unrolled.coefficients_normal) return;
  auto point = std::make_shared<PointPlan>();
  // Rounds nn up to whole passes: with lanes at 8, nn = 13 gives 20 / 8 * 8 = 16.
  point->count = (nn + fast::lanes - 1) / fast::lanes * fast::lanes;
  point->x0.assign(point->count, plan->x0[nn - 1]);
  point->x1.assign(point->count, plan->x1[nn - 1]);
  point->c.assign(point->count, 0.0);
  point->b.assign(point->count, 0.0);
  for (int l = nn - 1; l >= 0; --l) {
    point->x0[l] = plan->x0[l];
    point->x1[l] = plan->x1[l];
    point->c[l] = plan->unrolled.coefficient[l];
    point->b[l] = fast::unrolled_bound(*plan, l);
  }
  // This has to precede the move, because at() passes the stored plan to bounded.
  plan->absolute += fast::unrolled_roundings(*plan);
  point->plan = std::move(*plan);
  plan_ = std::move(point);
}

FastValue FastPoints::at(double a, double b) const {
  if (!plan_) return FastValue{};
  const fast::Plan& plan = plan_->plan;
  const PointFunction sum = point_function(plan);
  const fast::Raw raw = sum(*plan_, a, b, 0, plan_->count);
  // The flag reads differently by plan: under a masked plan its absence means inactive, while
  // under a step variant its presence means no claim.
  if (plan.masked && !raw.flag) return FastValue{.status = FastStatus::inactive};
  if (fast::step_variant(plan.variant) && raw.flag) return FastValue{};
  const FastValue value = fast::bounded(plan, raw, bound_factor_);
  // The scale and the ratio formed from the value next are watched for intermediates
  // that lose range (certified::certified_accept reads the flags).
  certified::watch_range_after(value.bound);
  return value;
}

}  // namespace plane
