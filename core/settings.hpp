#pragma once

namespace core {

// The eight numeric settings of an experiment, in the order a program assigns them.
// beta is the start value of the global log-scale; the adaptation run moves its own
// copy. A program that has no use for a setting leaves it at zero.
struct Settings {
  double alpha1 = 0.0;
  double alpha2 = 0.0;
  double bn = 0.0;
  double beta = 0.0;
  double C = 0.0;
  double ggamma = 0.0;
  double height = 0.0;
  double width = 0.0;
};

// How the proposal scale is formed. learned: exp(beta) * tail(x) * exp(g(x)), the
// experiment as defined. without_g: the same with g left out, exp(beta) * tail(x); beta
// is adapted as before. global: exp(beta) alone, one scale everywhere, beta adapted as
// before. fixed: the constant `fixed` everywhere, no adaptation. covariance: a normal
// proposal with the empirical covariance of the adaptation run's past, s_d^2 (Sigma_n +
// eps I), frozen for the chains. covariance_robust: a normal proposal S_n z with the
// lower-triangular S_n steered towards acceptance 0.234, frozen for the chains. Neither
// reads g or beta (docs/variants-and-targets.md states their updates).
enum class ScaleKind { learned, without_g, global, fixed, covariance, covariance_robust };

struct ScaleVariant {
  ScaleKind kind = ScaleKind::learned;
  // The scale of ScaleKind::fixed, > 0; 0 on the command line for the usual one, which the
  // program puts in its place (2.38 / sqrt(dimension) times its target's sd).
  double fixed = 0.0;
};

}  // namespace core
