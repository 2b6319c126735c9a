#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "certified/decision.hpp"
#include "core/kernels.hpp"
#include "core/record.hpp"
#include "core/recursion.hpp"
#include "core/settings.hpp"

// Certified fast g on the line, for the accept tests that only compare a ratio.
//
// After the adaptation run every g is g(nn, .) with the one nn = iterations - 1, so the
// recursion can be unrolled once into a sum over the record's runs of equal states,
//   g = sum_r k_r C_r,   C_r = sum over the run's indices l of w_l prod_{j > l} (1 - eta_j),
// whose terms are independent: any order, any lanes. Beside g_F it gives a rigorous
// bound B on |g_F - g_E|, g_E the double of the plain recursion with this machine's C
// library; the derivation, every assumption named, is in certified_scale.cpp. An accept
// test is then decided from g_F where the bound settles it (certified::certified_accept), and
// exactly otherwise.

namespace line {

// A fast g at one point: |g - g_E| <= bound when valid; no claim otherwise.
struct FastG {
  double g = 0.0;
  double bound = 0.0;
  bool valid = false;
};

// How the fast side forms the kernel values.
enum class FastKernel {
  // kernel1 with alpha1 = 1: k = exp(quotient(-quotient(|xx - x|, bn), alpha2)). The
  // argument of exp is the plain side's very double; exp is the vectorised one.
  exponential,
  // kernel1 with alpha1 = 2: the same with the square a * a of a = quotient(|xx - x|,
  // bn) in place of the plain side's pow(a, 2), and the vectorised exp.
  gaussian,
  // A kernel value that calls no library function (core::LibraryCalls): k is the plain
  // side's very double, and only the summation differs.
  identical,
};

// The fast kernel of a kernel shape with these settings, if it has one: from the
// shape's library calls, exp alone or exp after pow(., 2) for kernel1.
template <core::Kernel K>
std::optional<FastKernel> fast_kernel(const core::Settings& s) {
  constexpr std::optional<core::KernelShape> shape = core::shape_of<K>;
  if constexpr (shape.has_value()) {
    const core::LibraryCalls calls = core::describe(*shape).calls(s);
    if (!calls.any()) return FastKernel::identical;
    if (*shape == core::KernelShape::kernel1 && !calls.pow) return FastKernel::exponential;
    if (*shape == core::KernelShape::kernel1 && calls.exponent == 2.0) return FastKernel::gaussian;
  }
  return std::nullopt;
}

// g(nn, .) of one record, unrolled. Built once after the adaptation run; read-only and
// safe to share between threads.
class FastLearnedScale {
 public:
  // The unrolled form of g(nn, .) over the record's states and the step tables, or nothing
  // on a processor without AVX2 and where the settings or the record leave the premises
  // of the bound.
  static std::optional<FastLearnedScale> make(FastKernel kernel, const core::Settings& settings,
                                              const core::Record<1>& record, const core::StepTables& tables,
                                              int nn, double bound_factor = 1.0);

  FastKernel kernel() const { return kernel_; }
  int runs() const { return runs_; }

  // For FastKernel::exponential and FastKernel::gaussian, vectorised.
  FastG exponential_g(double xx) const;

  // For FastKernel::identical, with the kernel K that the plain side calls: the same
  // argument quotient(|xx - x|, bn), hence the same k, once per run.
  template <core::Kernel K>
  FastG identical_g(double xx) const {
    if (!std::isfinite(xx)) return {};
    double sum[4] = {0.0, 0.0, 0.0, 0.0};
    double bound_sum[4] = {0.0, 0.0, 0.0, 0.0};
    for (int r = 0; r < padded(); r += 4)
      for (int j = 0; j < 4; ++j) {
        const double k = K(settings_, core::quotient(std::fabs(xx - state_[r + j]), settings_.bn));
        sum[j] = k * coefficient_[r + j] + sum[j];
        bound_sum[j] = std::fabs(k) * bound_coefficient_[r + j] + bound_sum[j];
      }
    return settle((sum[0] + sum[1]) + (sum[2] + sum[3]),
                  (bound_sum[0] + bound_sum[1]) + (bound_sum[2] + bound_sum[3]), 0);
  }

 private:
  FastLearnedScale() = default;
  int padded() const { return static_cast<int>(state_.size()); }
  FastG settle(double sum, double bound_sum, int scale) const;

  FastKernel kernel_ = FastKernel::identical;
  core::Settings settings_;
  int runs_ = 0;
  // One entry per run, padded with zero coefficients to a multiple of 8.
  std::vector<double> state_;
  std::vector<double> coefficient_;        // C_r
  std::vector<double> bound_coefficient_;  // sum of beta_l over the run
  double absolute_ = 0.0;                  // the absolute part of B
  double factor_ = 1.0;  // for tests only: multiplies B (>= 1; +inf leaves every value invalid)
};

}  // namespace line
