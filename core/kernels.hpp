#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

#include "core/numeric.hpp"
#include "core/settings.hpp"

namespace core {

// A smoothing kernel: a function of |xx| whose shape parameters are settings read at
// the moment of the call. A program binds exactly one of these when it is built.
using Kernel = double (*)(const Settings&, double);

// pow(u, 1) is u exactly (the true power is representable and the library's pow is
// accurate to well under one ulp), so an exponent of 1 skips the call. No other
// exponent is replaced: pow(u, 0.5) and sqrt(u) differ on some arguments.
inline double power(double base, double exponent) {
  return exponent == 1.0 ? base : std::pow(base, exponent);
}

// x / divisor, with the division by 1 skipped: a correctly rounded quotient of x by 1 is
// x itself (zeros keep their sign, infinities and NaN stay), and skipping it saves the
// divider's latency and throughput in every kernel term of the programs whose bn or
// alpha2 is 1. Every other divisor is divided by.
inline double quotient(double x, double divisor) { return divisor == 1.0 ? x : x / divisor; }

// kernel1, exponential power: exp(-|xx|^alpha1 / alpha2).
inline double kernel1(const Settings& s, double xx) {
  const double abdif = std::fabs(xx);
  const double p = power(abdif, s.alpha1);
  return std::exp(quotient(-p, s.alpha2));
}

// kernel2, rational: 1 / (|xx|^alpha2 * alpha1 + 1).
inline double kernel2(const Settings& s, double xx) {
  const double abdif = std::fabs(xx);
  const double p = power(abdif, s.alpha2);
  return 1 / (p * s.alpha1 + 1);
}

// kernel3, signed step: height on |xx| < width, -height on width <= |xx| < 2 width,
// 0 beyond. Both comparisons are strict, so a NaN argument gives 0.
inline double kernel3(const Settings& s, double xx) {
  const double abdif = std::fabs(xx);
  const int inner = indicator(s.width > abdif);
  const int outer = indicator(s.width + s.width > abdif);
  return static_cast<double>(2 * inner - outer) * s.height;
}

// kernel4, ring indicator: 1 on width <= |xx| < 2 width, else 0 (NaN gives 0).
inline double kernel4(const Settings& s, double xx) {
  const double abdif = std::fabs(xx);
  const int c = abdif >= s.width && s.width + s.width > abdif;
  return static_cast<double>(indicator(c));
}

// ---------------------------------------------------------------------------------
// The description of every kernel shape: what it computes, which C library functions
// one value calls, and where it is zero. The fast evaluations, their error bounds, the
// benchmarks and the tests read a shape's facts from here.

enum class KernelShape { kernel1, kernel2, kernel3, kernel4 };

// The C library calls of one kernel value at given settings, as the shape's function
// makes them: pow(|xx|, exponent) unless the exponent is 1 (core::power), then exp.
struct LibraryCalls {
  bool pow = false;
  double exponent = 1.0;  // of pow, where it is called
  bool exp = false;

  constexpr bool any() const { return pow || exp; }
};

// Where a kernel is zero. A bounded kernel is exactly zero for |xx| >= outer and for a
// NaN argument, and takes one value on [0, inner) and one on [inner, outer): it only
// selects values, so every double it gives is exact. An unbounded kernel is positive
// at every finite argument and decays as its description says.
struct Support {
  bool bounded = false;
  double inner = 0.0;
  double outer = 0.0;
};

struct KernelDescription {
  KernelShape shape;
  const char* name;
  const char* formula;  // of u = |xx|
  const char* decay;    // unbounded shapes: how K falls off; bounded shapes: ""
  Kernel function;
  LibraryCalls (*calls)(const Settings&);
  Support (*support)(const Settings&);
};

inline constexpr std::array<KernelDescription, 4> kernel_shapes{{
    {.shape = KernelShape::kernel1,
     .name = "kernel1",
     .formula = "exp(-u^alpha1 / alpha2)",
     .decay = "as exp(-u^alpha1 / alpha2); the C library's exp gives +0 once u^alpha1 / alpha2 >= 745.2",
     .function = kernel1,
     .calls = [](const Settings& s) { return LibraryCalls{.pow = s.alpha1 != 1.0, .exponent = s.alpha1, .exp = true}; },
     .support = [](const Settings&) { return Support{}; }},
    {.shape = KernelShape::kernel2,
     .name = "kernel2",
     .formula = "1 / (u^alpha2 * alpha1 + 1)",
     .decay = "as 1 / (alpha1 u^alpha2); never zero for finite u",
     .function = kernel2,
     .calls = [](const Settings& s) { return LibraryCalls{.pow = s.alpha2 != 1.0, .exponent = s.alpha2}; },
     .support = [](const Settings&) { return Support{}; }},
    {.shape = KernelShape::kernel3,
     .name = "kernel3",
     .formula = "height on u < width, -height on width <= u < 2 width, else 0",
     .decay = "",
     .function = kernel3,
     .calls = [](const Settings&) { return LibraryCalls{}; },
     .support = [](const Settings& s) { return Support{.bounded = true, .inner = s.width, .outer = s.width + s.width}; }},
    {.shape = KernelShape::kernel4,
     .name = "kernel4",
     .formula = "1 on width <= u < 2 width, else 0",
     .decay = "",
     .function = kernel4,
     .calls = [](const Settings&) { return LibraryCalls{}; },
     .support = [](const Settings& s) { return Support{.bounded = true, .inner = s.width, .outer = s.width + s.width}; }},
}};

constexpr const KernelDescription& describe(KernelShape shape) {
  return kernel_shapes[static_cast<std::size_t>(shape)];
}

// The shape a kernel template argument names, by template argument matching: a
// comparison of two functions' addresses is not a constant expression in every build
// (the sanitizer builds among them). One full specialization per shape: a single
// partial specialization on two equal kernel arguments was measured to leave
// kernel_block on its generic path with GCC 12 (the same doubles, a quarter slower).
template <Kernel kernel>
inline constexpr std::optional<KernelShape> shape_of = std::nullopt;
template <>
inline constexpr std::optional<KernelShape> shape_of<kernel1> = KernelShape::kernel1;
template <>
inline constexpr std::optional<KernelShape> shape_of<kernel2> = KernelShape::kernel2;
template <>
inline constexpr std::optional<KernelShape> shape_of<kernel3> = KernelShape::kernel3;
template <>
inline constexpr std::optional<KernelShape> shape_of<kernel4> = KernelShape::kernel4;

// The shape of a kernel held as a pointer, at run time.
inline std::optional<KernelShape> shape_of_function(Kernel kernel) {
  for (const KernelDescription& d : kernel_shapes)
    if (d.function == kernel) return d.shape;
  return std::nullopt;
}

// uk[j] = kernel(s, uk[j]) for j < count, in place: the same operations on the same
// doubles as the kernel itself, taken stage by stage over the block. kernel1 and
// kernel2 chain two library calls (or a call and a division) per argument; over a block
// each stage's calls are independent, so the processor overlaps them instead of
// waiting on each argument's chain. kernel3 and kernel4 select their values without a
// branch, so the compiler takes several arguments per instruction.
template <Kernel kernel>
void kernel_block(const Settings& s, double* uk, int count) {
  if constexpr (shape_of<kernel> == KernelShape::kernel1) {
    for (int j = 0; j < count; ++j) uk[j] = power(std::fabs(uk[j]), s.alpha1);
    for (int j = 0; j < count; ++j) uk[j] = std::exp(quotient(-uk[j], s.alpha2));
  } else if constexpr (shape_of<kernel> == KernelShape::kernel2) {
    for (int j = 0; j < count; ++j) uk[j] = power(std::fabs(uk[j]), s.alpha2);
    for (int j = 0; j < count; ++j) uk[j] = 1 / (uk[j] * s.alpha1 + 1);
  } else if constexpr (shape_of<kernel> == KernelShape::kernel3) {
    // 2 * inner - outer is -1, 0, 1 or 2: as a difference of the doubles 2 or 0 and 1 or
    // 0 it is the same double as the int converted, and the selections need no branch.
    for (int j = 0; j < count; ++j) {
      const double abdif = std::fabs(uk[j]);
      const double twice_inner = s.width > abdif ? 2.0 : 0.0;
      const double outer = s.width + s.width > abdif ? 1.0 : 0.0;
      uk[j] = (twice_inner - outer) * s.height;
    }
  } else if constexpr (shape_of<kernel> == KernelShape::kernel4) {
    // 1 exactly when both comparisons hold; the first one's value is kept only when
    // the second holds, which is the kernel's condition whichever is tested first.
    for (int j = 0; j < count; ++j) {
      const double abdif = std::fabs(uk[j]);
      const double lower = abdif >= s.width ? 1.0 : 0.0;
      uk[j] = s.width + s.width > abdif ? lower : 0.0;
    }
  } else {
    for (int j = 0; j < count; ++j) uk[j] = kernel(s, uk[j]);
  }
}

}  // namespace core
