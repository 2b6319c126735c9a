#pragma once

#include <array>
#include <cmath>
#include <concepts>
#include <optional>
#include <span>
#include <type_traits>
#include <string_view>
#include <vector>

#include "certified/decision.hpp"
#include "core/settings.hpp"
#include "sampler/experiment.hpp"

// What the generic run needs of a model: the line (line/line.hpp) or the plane
// (plane/plane.hpp), each with its target, kernel, tail factor and step sizes.
namespace sampler {

// The values a progress line of the adaptation run may show.
template <int D>
struct Progress {
  int n = 0;
  std::array<double, D> X{};
  std::array<double, D> Y{};
  double gX = 0.0;    // g(n, X)
  double sX = 0.0;    // sigma at X with the updated beta
  double beta = 0.0;  // after the update
  int accept = 0;
};

// A fast g at one point, for accept tests.
struct FastScale {
  enum Status {
    bounded,  // |g - g_E| <= bound
    zero,     // every kernel term is exactly zero on both sides, so g_E is +0
    none,     // no claim: evaluate plainly
  };
  Status status = none;
  double g = 0.0;
  double bound = 0.0;
};

// The log Metropolis-Hastings ratio of a move from x to y whose proposal scales are sx
// at x and sy at y.
template <class M>
using LogRatio = double (*)(const std::array<double, M::dimension>& x, const std::array<double, M::dimension>& y,
                            double sx, double sy);

// Whether a chain's ratio is the model's Hastings ratio, by the identity of template
// arguments (an address comparison is not a constant expression in every build, and a
// partial specialization on &M::log_ratio is not accepted by every compiler).
template <class M, LogRatio<M> ratio>
struct RatioTag {};
template <class M, LogRatio<M> ratio>
inline constexpr bool is_log_ratio = std::is_same_v<RatioTag<M, ratio>, RatioTag<M, &M::log_ratio>>;

// A model M with points of M::dimension coordinates provides, as static functions, the
// pure mathematics of the experiment:
//   logpi(x)                         the log target density, up to a constant;
//   sigma(settings, beta, g, x)      the proposal scale at x from g = g(nn, x) there;
//   log_ratio(x, y, sx, sy)          the Hastings ratio, formed as
//                                    certified::ratio_from_terms(ratio_terms(x, y, sx), sy);
//   ratio_terms(x, y, sx)            its doubles that do not depend on the scale at y;
//   ratio_terms(change, x, y, sx)    the same for another target, whose logpi(y) -
//                                    logpi(x) is change;
//   target_name, target_mean,        the model's own target as the run record names it,
//   target_sd                        and the mean and sd of each of its coordinates;
//   progress_line(kind, settings, p) prints a progress line of the adaptation run;
//   chain_start                      a chain starts uniformly in [0, chain_start)^D;
//   curve_axes(e)                    the points of the curve files' values on each axis;
//   curve_values(e, scale, table,    the curve files' values at those points (CurveValues),
//     beta, options)                 formed after the tabulation;
//   write_curves(gvals, e, values),  the writers, which only write: the curve files (gvals
//   write_trajectory(scale),         opened already), xvals, one chain's file and the run
//   write_chain(file, states),       report;
//   write_report(out, e, values)
//   scale_timings(e, times)          the report's timing lines of the scale, with seconds;
//   absent_settings                  the names of the settings the model reads nothing
//                                    of (a span of string_view), which its programs
//                                    therefore do not have;
// and three types, each sized once by the run:
//   Scale   the adaptation record and the learned log-scale g over it:
//           Scale(settings, eta_exponent, iterations); append(x, addsign, accept), entry
//           record().size() of the record (core::Record);
//           g_live(nn, x, scratch), one evaluation whose terms may be shared out over
//           threads (not inside a parallel loop), at most live_threads(nn) of them,
//           all those available up to that; g_next(g, nn, x), g(nn + 1, x) from
//           g(nn, x); g(nn, points, out), a batch over all threads;
//   Table   appg and appsig on a TableGrid: fill(scale, settings, beta, nn) and
//           appsigma(x), nothing where x is outside the table;
//   Fast    the certified fast g(nn, .) of a complete record: Fast() has none;
//           Fast(scale, settings, beta, nn, bound_factor); available(); at(x), on
//           the calling thread.
template <class M>
concept Model = requires(const std::array<double, M::dimension>& x, const core::Settings& s) {
  { M::dimension } -> std::convertible_to<int>;
  { M::chain_start } -> std::convertible_to<double>;
  { M::absent_settings } -> std::convertible_to<std::span<const std::string_view>>;
  { M::logpi(x) } -> std::same_as<double>;
  { M::sigma(s, 0.0, 0.0, x) } -> std::same_as<double>;
  { M::log_ratio(x, x, 1.0, 1.0) } -> std::same_as<double>;
  { M::ratio_terms(x, x, 1.0) } -> std::same_as<certified::RatioTerms>;
  { M::ratio_terms(0.0, x, x, 1.0) } -> std::same_as<certified::RatioTerms>;
  { M::target_name } -> std::convertible_to<std::string_view>;
  { M::target_mean } -> std::convertible_to<double>;
  { M::target_sd } -> std::convertible_to<double>;
  typename M::Scale;
  typename M::Table;
  typename M::Fast;
};

// min(1, exp(ratio)), the acceptance probability of a move with this log ratio. A NaN
// ratio is a move that the chain never makes (its strict test rejects it), so its
// probability is 0.
inline double acceptance_probability(double ratio) {
  if (ratio < 0) return std::exp(ratio);
  return ratio >= 0 ? 1.0 : 0.0;
}

}  // namespace sampler
