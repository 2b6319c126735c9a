#pragma once

#include <cmath>

#include "core/numeric.hpp"

namespace certified {

// Whether values that are only printed or only compared may come from a certified fast
// evaluation (the same strings and the same decisions as the plain one, proven case by
// case) or must all come from the plain evaluation.
enum class Evaluation {
  certified,
  exact,
};

// The accept test "ratio > log(U)" of a move whose scale at the proposal is known only
// through a fast value with a bound.
//
// Both dimensions form the log ratio of a move from x to y, with scales sx and sy, as
//   r = (u - w) * s + (d - c * log(sy)),   u = 0.5 / sq(sx),  w = 0.5 / sq(sy),
// where s is the squared length of the move, d the log target difference plus
// c * log(sx), and c = 1 on the line, 2 in the plane. d, u and s are formed from the
// points and the exact sx, so the plain evaluation and the fast one share these doubles;
// only sy differs: sy_E from the exact g, sy_F from the fast g.
struct RatioTerms {
  double d = 0.0;
  double u = 0.0;
  double s = 0.0;
  double c = 1.0;
};

// r from the shared terms and the scale at the proposal, in the plain evaluation's
// order: the logs into d, then the squares, then (u - w) * s + d.
inline double ratio_from_terms(const RatioTerms& terms, double sy) {
  const double d = terms.d - terms.c * std::log(sy);
  const double w = 0.5 / core::sq(sy);
  return (terms.u - w) * terms.s + d;
}

// What the accept test decides, when the bound settles it.
enum class Decision {
  accept,  // the plain ratio is certainly above log(U)
  reject,  // the plain ratio is certainly below log(U)
  unsure,  // the bound does not settle it: evaluate exactly
};

// A bound on |ln sy_E - ln sy_F| from a bound on |g_E - g_F|, when each scale is formed
// alike from its own g as exp(g) times doubles shared by both sides, with at most three
// roundings after exp (exp within library_errors::exp_error = 2^-51 relative, each
// product within 2^-53 while no intermediate loses range, which certified_accept
// checks): |g_E - g_F| + 2 (2^-51 + 3 * 2^-53) 1.01 < g_bound + 2^-48. +infinity, so
// that nothing is decided, unless |g_F| < 700 (exp(g) normal on both sides) and
// g_bound <= 2^-20.
double log_scale_bound(double g_fast, double g_bound);

// The accept test of the plain evaluation, ratio_from_terms(terms, sy_E) > log_u, when
// |ln sy_E - ln sy_F| <= log_bound. sy_F is the fast scale and r_F =
// ratio_from_terms(terms, sy_F). A NaN or infinite value anywhere leaves it unsure.
//
// The premises are checked: the processor's underflow and overflow flags must be clear
// on entry, where the fast evaluation cleared them (certified::watch_range_after) before the
// caller formed sy_F and the terms, and again once r_F is formed. So no
// rounding of the fast scale's products and none of the ratio's intermediates lost
// range: each erred by at most u relative (certified/floating_point.hpp). The plain side's
// intermediates are the fast side's times at most e^{2 log_bound} (1 + 8u): where the
// fast one is normal, the plain one is at least 2^-1022 (1 - 2^-18), where the spacing
// of doubles is still 2^-1074, so its rounding errs by at most u (1 + 2^-17) relative,
// inside the slack of the constants below.
//
// The bound M on |r_E - r_F| (derivation). u = 2^-53. Write R(sigma) = (u - 0.5 /
// sigma^2) s + d - c ln sigma in real arithmetic on the shared doubles. Each side's
// floating-point r differs from R at its own sigma by the roundings of log (within
// library_errors::log_error = 2^-51 of its result), of sq(sy), 0.5 / ., u - w, (u - w) *
// s, d - c * log(sy) and the final sum: with sigma in [2^-401, 2^401] and no
// intermediate out of range,
//   |r - R(sigma)| <= 2^-47 (|u| s + w s + |d| + c |ln sigma|)   (about 10 u is needed).
// From ln sigma_E = ln sigma_F + t with |t| <= log_bound = b <= 2^-20: w_E <= w_F e^{2b}
// (1 + 5u) <= 1.01 w_F, |ln sigma_E| <= |ln sigma_F| + 2^-19, and
//   |R(sigma_E) - R(sigma_F)| <= c b + 0.5 s |sigma_E^-2 - sigma_F^-2| <= c b + 2.01 b w_F s.
// So M = 2^-46 (|u| s + 1.01 w_F s + |d| + c (|ln sy_F| + 2^-19)) + c b + 2.01 b w_F s
// + 2^-999. The decision is taken when fl(r_F - log_u) exceeds fl(M (1 + 2^-40)) in the
// direction of the decision: the factor covers the roundings of forming M and the
// difference. A log_u of -infinity (U = 0) accepts a finite r_F, as the plain test
// accepts every r_E other than -infinity and NaN.
Decision certified_accept(const RatioTerms& terms, double sy_fast, double log_bound, double log_u);

}  // namespace certified
