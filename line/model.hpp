#pragma once

#include <cmath>
#include <string_view>

#include "certified/decision.hpp"
#include "core/kernels.hpp"
#include "core/numeric.hpp"
#include "core/settings.hpp"
#include "core/recursion.hpp"

namespace line {

// A one-dimensional model is a type with three static functions and its kernel, chosen
// when a program is built:
//   logpi(xx)                      log target density, up to a constant;
//   eta(nn, exponent)              step size of record index nn, given the experiment's
//                                  exponent of the step sizes;
//   K(settings, xx)                the smoothing kernel, reading its settings at the call:
//                                  a constant core::Kernel, one of the shapes, so that
//                                  a batch of its values can be formed stage by stage;
//   sigma(settings, beta, g, xx)   the proposal scale at xx, given the learned log-scale
//                                  g = g(nn, xx) there and the global log-scale beta.
// An optional member opens the certified fast path of the production chains and the
// acceptance counts (certified_scale.hpp):
//   scale_roundings_after_exp      sigma is exp(g) times doubles formed from the
//                                  settings, beta and xx alone, rounded this many times
//                                  after exp (at most 3: certified::log_scale_bound); a
//                                  rounding that loses range (an intermediate product
//                                  subnormal or infinite) leaves the accept test to the
//                                  plain evaluation (certified::certified_accept).
// The learned log-scale itself (the recursion over the adaptation record) is common to
// every model and lives in LearnedScale.

// Standard normal target without its constant.
inline double normal_logpi(double xx) { return core::sq(xx) / -2.0; }


// exp(beta) * (1 + C |xx|)^ggamma * exp(g): the tail factor lets the scale grow
// polynomially away from 0. Evaluated as exp(g) * (q * exp(beta)).
inline double tail_sigma(const core::Settings& s, double beta, double g, double xx) {
  double p = std::exp(beta);
  const double q = std::pow(std::fabs(xx) * s.C + 1, s.ggamma);
  p = q * p;
  return std::exp(g) * p;
}

// The standard normal target with the tail-growth scale and the kernel Kernel. sigma
// rounds once after exp: exp(g) * p, p from beta and xx.
template <core::Kernel Kernel>
struct NormalTarget {
  static constexpr int scale_roundings_after_exp = 1;
  static constexpr std::string_view target_name = "standard-normal";
  static constexpr double target_mean = 0.0;
  static constexpr double target_sd = 1.0;
  static double logpi(double xx) { return normal_logpi(xx); }
  static double eta(int nn, double exponent) { return core::power_step(nn, exponent); }
  static constexpr core::Kernel K = Kernel;
  static double sigma(const core::Settings& s, double beta, double g, double xx) {
    return tail_sigma(s, beta, g, xx);
  }
};

// The doubles of the log ratio of a move from xx to yy that do not depend on the scale
// at yy, given the target's change logpi(yy) - logpi(xx): d = that change + log(sx),
// u = 0.5 / sq(sx), s = sq(xx - yy).
inline certified::RatioTerms ratio_terms(double logpi_change, double xx, double yy, double sx) {
  double d = logpi_change;
  d = d + std::log(sx);
  return {.d = d, .u = 0.5 / core::sq(sx), .s = core::sq(xx - yy), .c = 1.0};
}

// The same with the model's own target.
template <class Model>
certified::RatioTerms ratio_terms(double xx, double yy, double sx) {
  return ratio_terms(Model::logpi(yy) - Model::logpi(xx), xx, yy, sx);
}

// The log Metropolis-Hastings ratio of a move from xx to yy whose proposal scales are
// sx at xx and sy at yy, with the Hastings correction for a scale that depends on the
// point. Each scale enters twice; callers pass the one value computed at each point.
// In order: d = logpi(yy) - logpi(xx), d = d + log(sx), d = d - log(sy) (1 * log(sy)
// is log(sy) itself), s = sq(xx - yy), u = 0.5 / sq(sx), w = 0.5 / sq(sy), then
// (u - w) * s + d: the terms and the last steps are split so that a decision from a
// fast scale at yy (certified::certified_accept) forms the very same doubles.
template <class Model>
double log_ratio(double xx, double yy, double sx, double sy) {
  return certified::ratio_from_terms(ratio_terms<Model>(xx, yy, sx), sy);
}

}  // namespace line
