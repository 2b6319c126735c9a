#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/certified_decision.hpp"
#include "core/kernels.hpp"
#include "core/recursion.hpp"
#include "core/settings.hpp"
#include "twodim/grid.hpp"
#include "twodim/model.hpp"

// Certified fast evaluation of the grid files' values.
//
// The grid files print g(nn, a, b) and sigma(nn, a, b) with "%f" and keep nothing else
// of them. For each grid point a vectorised evaluation (AVX2, one point per lane, each
// lane its own recursion in index order) gives a value g_F and a rigorous bound B on
// |g_F - g_E|, where g_E is the double of the plain evaluation with this machine's C
// library. When every double in [g_F - B, g_F + B], and every double in the matching
// interval around sigma formed from g_F, prints the same "%f" string, the fast value
// is kept; otherwise g_E is computed for that point. The files therefore hold the same
// bytes as with the plain evaluation. The derivation of B is in certified_grid.cpp.

namespace twodim {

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

struct CertifiedGridOptions {
  core::Evaluation evaluation = core::Evaluation::certified;
  // For tests only: every bound B is multiplied by this factor (>= 1), so that more
  // points fall back to the plain evaluation. The files stay the same either way.
  double bound_factor = 1.0;
};

struct CertifiedGridCounts {
  std::int64_t points = 0;
  std::int64_t exact = 0;   // points whose value came from the plain evaluation
  bool vectorised = false;  // the fast path ran (AVX2 present and the kernel covered)
};

// The plain evaluation of g(nn, a, b): abdif = pow(sq(b - x[1][ii]) + sq(a - x[0][ii]),
// 0.5), then val = K(abdif / bn) * weight + (1 - eta) * val, oldest entry first.
double exact_grid_g(const GridModel& model, const RecordView& record, int nn, double a, double b);

// Fills g (axes.points() entries, first axis outer) with one value per grid point such
// that "%f" of g[p], and of sigma_from_g(settings, beta, g[p], a, b), give the same
// strings as for the plain evaluation at that point. Points are spread over all threads.
CertifiedGridCounts printable_grid_g(const GridModel& model, const RecordView& record, int nn,
                                     const GridPoints& axes, std::span<double> g,
                                     const CertifiedGridOptions& options = {});

// True when every double in [lo, hi] prints the same "%f" string: the interval lies
// strictly on one side of zero (the sign shows even in -0.000000), inside
// (-1e6, 1e6), and holds no rounding boundary (k + 1/2) 10^-6, with a margin that
// covers the roundings of forming lo and hi.
bool print_safe(double lo, double hi);

// The fast evaluation alone, for tests and the benchmark.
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

// True when this processor and these settings have a fast path.
bool fast_path_available(const GridModel& model);

// The fast values at the given points (as many points in a as in b), on this thread.
// Requires fast_path_available(model).
void fast_grid_values(const GridModel& model, const RecordView& record, int nn,
                      std::span<const double> a, std::span<const double> b,
                      std::span<FastValue> out);

// The fast g at single points anywhere, for accept tests: one evaluation spreads the
// record over the lanes, with the recursion unrolled to a sum whose coefficients are
// formed once (section 6 of the derivation). Its values carry the bound of FastValue.
class FastPoints {
 public:
  struct PointPlan;

  // No fast path: every value is uncovered.
  FastPoints() = default;
  // The plan for g(nn, ., .) of this record, when this processor and these settings
  // have a fast path. For tests, bound_factor (>= 1) multiplies every bound.
  FastPoints(const GridModel& model, const RecordView& record, int nn, double bound_factor = 1.0);

  bool available() const { return plan_ != nullptr; }

  // The fast value at (a, b); status uncovered without a plan. parts > 1 shares the
  // terms out over a team of that many threads (at most max_parts); not for use inside
  // a parallel loop.
  FastValue at(double a, double b, int parts = 1) const;

  static constexpr int max_parts = 8;

 private:
  std::shared_ptr<const PointPlan> plan_;
  double bound_factor_ = 1.0;
};

// The grid files' g values of a run: with core::Evaluation::exact the plain evaluation of
// grid_g_values, otherwise values that print the same, from the certified fast path.
template <core::Kernel K>
std::vector<double> printable_grid_g_values(const LearnedScale<K>& model, double beta, int nn,
                                            const GridPoints& axes, core::Evaluation evaluation,
                                            double bound_factor = 1.0) {
  if (evaluation == core::Evaluation::exact) return grid_g_values(model, nn, axes);
  std::vector<double> values(axes.points());
  printable_grid_g(GridModel{K, model.settings(), beta},
                   RecordView{model.record().x1, model.record().x2, &model.steps()}, nn, axes,
                   values, {.evaluation = evaluation, .bound_factor = bound_factor});
  return values;
}

}  // namespace twodim
