#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <span>
#include <vector>

#include "certified/decision.hpp"
#include "core/kernels.hpp"
#include "certified/rounding.hpp"
#include "core/settings.hpp"
#include "plane/certified/fast_value.hpp"
#include "plane/grid.hpp"
#include "plane/model.hpp"

// Certified fast evaluation of the grid files' values.
//
// The grid files print g(nn, a, b) and sigma(nn, a, b) with "%f" and keep nothing else
// of them. For each grid point a vectorised evaluation (AVX2, one point per lane, each
// lane its own recursion in index order) gives a value g_F and a rigorous bound B on
// |g_F - g_E|, where g_E is the double of the plain evaluation with this machine's C
// library. When every double in [g_F - B, g_F + B], and every double in the matching
// interval around sigma formed from g_F, prints the same "%f" string, the fast value
// is kept; otherwise g_E is computed for that point. The files therefore hold the same
// bytes as with the plain evaluation. The derivation of B is in
// fast_plan.hpp, the step from B to the strings in certified_grid.cpp.

namespace plane {

struct CertifiedGridOptions {
  certified::Evaluation evaluation = certified::Evaluation::certified;
  // For tests only: every bound B is multiplied by this factor (>= 1), so that more
  // points fall back to the plain evaluation. The files stay the same either way.
  double bound_factor = 1.0;
};

struct CertifiedGridCounts {
  std::int64_t points = 0;
  std::int64_t exact = 0;   // points whose value came from the plain evaluation
  bool vectorised = false;  // the fast path ran (AVX2 present and the kernel covered)
  // Kernel terms formed on the fast side, one per point and record entry visited: nn
  // per point where no term is left out.
  std::int64_t terms = 0;
};

// The kernel terms that the plain evaluation of a falling-back point may take as +0
// without their library calls (LearnedScale::g with a zero-term test): with kernel1
// masked, those whose exponent q_F, formed from d2 as the fast side forms it, is below
// certified::rounding::mask_limit; their plain value is +0 exactly (fast_plan.hpp, section
// 2).
struct ZeroTerms {
  enum class Exponent { root_half, root_one, square };
  Exponent exponent = Exponent::root_one;
  double q_factor = 0.0;        // root_one, square
  double inverse_bn = 0.0;      // root_half
  double inverse_alpha2 = 0.0;  // root_half

  bool operator()(double d2) const {
    double q;
    switch (exponent) {
      case Exponent::root_half:
        q = std::sqrt(std::sqrt(d2) * inverse_bn) * inverse_alpha2;
        break;
      case Exponent::root_one:
        q = std::sqrt(d2) * q_factor;
        break;
      default:
        q = d2 * q_factor;
        break;
    }
    return q < certified::rounding::mask_limit;
  }
};

// The plain g(nn, a[p], b[p]) of the model into g[p], for the points that fall back (at
// most eight at once): the model's own g, or with zero != nullptr its g that skips those
// terms, at several points side by side.
using PlainG =
    std::function<void(std::span<const double> a, std::span<const double> b, const ZeroTerms* zero,
                       std::span<double> g)>;

// A PlainG from the plain g at one point.
inline PlainG point_by_point(std::function<double(double a, double b, const ZeroTerms* zero)> plain) {
  return [plain = std::move(plain)](std::span<const double> a, std::span<const double> b, const ZeroTerms* zero,
                                    std::span<double> g) {
    for (std::size_t p = 0; p < g.size(); ++p) g[p] = plain(a[p], b[p], zero);
  };
}

// Fills g (axes.points() entries, first axis outer) with one value per grid point such
// that "%f" of g[p], and of sigma_from_g(settings, beta, g[p], a, b), give the same
// strings as for the plain evaluation plain_g at that point. Points are spread over all
// threads.
CertifiedGridCounts printable_grid_g(const GridModel& model, const RecordView& record, int nn,
                                     const GridPoints& axes, std::span<double> g, const PlainG& plain_g,
                                     const CertifiedGridOptions& options = {});

// True when every double in [lo, hi] prints the same "%f" string: the interval lies
// strictly on one side of zero (the sign shows even in -0.000000), inside
// (-1e6, 1e6), and holds no rounding boundary (k + 1/2) 10^-6, with a margin that
// covers the roundings of forming lo and hi.
bool print_safe(double lo, double hi);

// The fast values at the given points (as many points in a as in b), on this thread.
// Requires fast_path_available(model).
void fast_grid_values(const GridModel& model, const RecordView& record, int nn,
                      std::span<const double> a, std::span<const double> b,
                      std::span<FastValue> out);

// The grid files' g values of a run: with certified::Evaluation::exact the plain evaluation of
// grid_g_values, otherwise values that print the same, from the certified fast path.
template <core::Kernel K>
std::vector<double> printable_grid_g_values(const LearnedScale<K>& model, double beta, int nn,
                                            const GridPoints& axes, certified::Evaluation evaluation,
                                            double bound_factor = 1.0) {
  if (evaluation == certified::Evaluation::exact) return grid_g_values(model, nn, axes);
  std::vector<double> values(axes.points());
  printable_grid_g(GridModel{K, model.settings(), beta},
                   RecordView{model.record().x(0), model.record().x(1), &model.steps()}, nn, axes, values,
                   [&model, nn](std::span<const double> a, std::span<const double> b, const ZeroTerms* zero,
                                std::span<double> g) {
                     if (zero != nullptr) {
                       model.g(nn, a, b, *zero, g);
                     } else {
                       for (std::size_t p = 0; p < g.size(); ++p) g[p] = model.g(nn, a[p], b[p]);
                     }
                   },
                   {.evaluation = evaluation, .bound_factor = bound_factor});
  return values;
}

}  // namespace plane
