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
// before. fixed: the constant `fixed` everywhere, no adaptation.
enum class ScaleKind { learned, without_g, global, fixed };

struct ScaleVariant {
  ScaleKind kind = ScaleKind::learned;
  // The scale of ScaleKind::fixed, > 0; 0 on the command line for the usual one, which the
  // program puts in its place (2.38 / sqrt(dimension) times its target's sd).
  double fixed = 0.0;
};

}  // namespace core
