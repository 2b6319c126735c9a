/*
 * Turns an error bound on a fast g into one on the log scale, then decides the move only when the
 * fast ratio lies farther from log_u than the margin built from that bound.
 */
#include "certified/decision.hpp"

#include <cmath>
#include <limits>

#include "certified/floating_point.hpp"
#include "core/numeric.hpp"

namespace certified {

double log_scale_bound(double g_fast, double g_bound) {
  // The negated comparisons also catch NaN; the infinity returned then fails the log_bound check
  // in certified_accept, which answers unsure.
  if (!(std::fabs(g_fast) < 700.0) || !(g_bound >= 0.0 && g_bound <= 0x1p-20))
    return std::numeric_limits<double>::infinity();
  return g_bound + 0x1p-48;
}

Decision certified_accept(const RatioTerms& terms, double sy_fast, double log_bound, double log_u) {
  if (!range_kept_until(sy_fast)) return Decision::unsure;
  if (!(sy_fast >= 0x1p-400 && sy_fast <= 0x1p400) || !(log_bound >= 0.0 && log_bound <= 0x1p-20) ||
      !(terms.s >= 0.0) || !(terms.c == 1.0 || terms.c == 2.0))
    return Decision::unsure;
  const double r_fast = ratio_from_terms(terms, sy_fast);
  if (!std::isfinite(r_fast) || !range_kept_until(r_fast)) return Decision::unsure;
  const double w_fast = 0.5 / core::sq(sy_fast);
  const double moved = w_fast * terms.s;
  const double rounding = 0x1p-46 * (std::fabs(terms.u) * terms.s + 1.01 * moved + std::fabs(terms.d) +
                                     terms.c * (std::fabs(std::log(sy_fast)) + 0x1p-19));
  // With c = 2, log_bound = 2^-20 and moved = 10, this is 22.1 * 2^-20, about 2.1e-5.
  const double shift = terms.c * log_bound + 2.01 * log_bound * moved;
  const double margin = (rounding + shift + 0x1p-999) * (1.0 + 0x1p-40);
  if (!std::isfinite(margin)) return Decision::unsure;
  const double above = r_fast - log_u;
  if (above > margin) return Decision::accept;
  // A NaN log_u fails both comparisons and ends as unsure, as does a distance equal to the margin.
  if (-above > margin) return Decision::reject;
  return Decision::unsure;
}

}  // namespace certified
