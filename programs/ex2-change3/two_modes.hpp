#pragma once

#include <array>
#include <cmath>
#include <string_view>

#include "core/kernels.hpp"
#include "core/numeric.hpp"
#include "core/settings.hpp"

// The model functions that ex2-change3 replaces: the two-mode target, the step size by
// square root, and a fixed scale profile in place of the tail factor.
namespace ex2_change3 {

// An equal-weight mixture of unit normals at 0 and 10 without its constant; outside
// [0, 10] (both ends inside) only the nearer component counts.
inline double logpi(double xx) {
  if (xx < 0) return core::sq(xx) / -2.0;
  if (xx > 10) return core::sq(xx - 10) / -2.0;
  return std::log(std::exp(core::sq(xx) / -2.0) + std::exp(core::sq(xx - 10) / -2.0));
}

// eta(nn) = 1 / sqrt(nn + 5), the sum formed in int and converted.
inline double eta(int nn) { return 1 / std::sqrt(static_cast<double>(nn + 5)); }

// exp(beta) * exp(g) * s(xx), with the profile s symmetric about the midpoint 5 of the
// modes, d = |xx - 5|: 0.1 + 0.2 * 5^1.1 - 0.1 * d^1.1 for d <= 5 (wide between the
// modes, narrowest at them), 0.1 + 0.1 * d^1.1 beyond.
inline double profile_sigma(const core::Settings&, double beta, double g, double xx) {
  const int abdif1 = core::indicator(std::fabs(xx - 5) > 5) - core::indicator(5 >= std::fabs(xx - 5));
  const int abdif2 = core::indicator(5 >= std::fabs(xx - 5));
  double p = std::exp(beta);
  p = std::exp(g) * p;
  const double t = std::pow(std::fabs(xx - 5), 1.1) * 0.1 * abdif1;
  return (std::pow(5, 1.1) * 0.2 * abdif2 + t + 0.1) * p;
}

// The two-mode target, its step sizes and its profile. sigma rounds twice after exp:
// exp(g) * exp(beta), then the profile times that.
struct TwoModes {
  static constexpr int scale_roundings_after_exp = 2;
  // The profile reads no C, and eta no exponent: the program has neither setting.
  static constexpr std::array<std::string_view, 2> absent_settings{"C", "eta_exponent"};
  // The target's name in the run record; its mean 5, by its symmetry about 5, and its
  // sd: the variance is 1 (each mode) plus 25 (the modes' spread about 5), sqrt(26) to
  // the double (the nearer component alone outside [0, 10] moves it by less than e^-50).
  static constexpr std::string_view target_name = "ex2-two-modes";
  static constexpr double target_mean = 5.0;
  static constexpr double target_sd = 5.0990195135927845;
  static double logpi(double xx) { return ex2_change3::logpi(xx); }
  // The step size is replaced whole, so the experiment's exponent has no say.
  static double eta(int nn, double) { return ex2_change3::eta(nn); }
  static constexpr core::Kernel K = core::kernel1;
  static double sigma(const core::Settings& s, double beta, double g, double xx) {
    return profile_sigma(s, beta, g, xx);
  }
};

}  // namespace ex2_change3
