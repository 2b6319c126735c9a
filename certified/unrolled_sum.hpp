#pragma once

#include <cmath>
#include <optional>
#include <vector>

#include "core/recursion.hpp"

namespace certified {

// The recursion of g over record indices l = 0 .. n - 1, val' = k_l w_l + o_l val from
// val = 0 (w_l the weight, o_l = 1 - eta(l)), unrolled into a sum whose terms are
// independent of each other:
//   g = sum_l k_l c_l,   c_l = w_l P_l,   P_l = prod_{j=l+1}^{n-1} o_j.
// The certified fast evaluations of both dimensions take their coefficients from here.
// Formed from the top, P_{n-1} = 1, P_{l-1} = fl(o_l P_l) and c_l = fl(w_l P_l), so c_l
// carries n - l roundings; each is relative (within u = 2^-53) where every nonzero P_l
// and c_l is at least 2^-1000. Beside them, for the bounds,
//   D_{n-1} = 1, D_{l-1} = fl(D_l fl(o_l (1 + growth))),
// the products inflated by 1 + growth per factor (growth = 0 gives D_l = P_l).
struct UnrolledSum {
  std::vector<double> coefficient;  // c_l
  std::vector<double> suffix;       // P_l
  std::vector<double> inflated;     // D_l
  // Every nonzero c_l is at least 2^-1000 in magnitude: a sum over the c_l is within
  // its relative bound. (A recursion that only reads the D_l does not need it.)
  bool coefficients_normal = true;
};

// The coefficients of the first nn entries of tables, or nothing where a premise of the
// bounds fails: some o_l outside [0, 1], some w_l not finite, or some nonzero P_l or
// D_l below 2^-1000 (a subnormal one would have lost its relative accuracy).
inline std::optional<UnrolledSum> unrolled_sum(const core::StepTables& tables, int nn, double growth) {
  if (nn < 0 || nn > tables.size()) return std::nullopt;
  const auto normal_or_zero = [](double v) { return v == 0.0 || std::fabs(v) >= 0x1p-1000; };
  UnrolledSum sum{std::vector<double>(nn), std::vector<double>(nn), std::vector<double>(nn)};
  double product = 1.0;   // P_l
  double inflated = 1.0;  // D_l
  for (int l = nn - 1; l >= 0; --l) {
    const double o = tables.one_minus_eta(l);
    const double w = tables.weight(l);
    if (!(o >= 0.0 && o <= 1.0) || !std::isfinite(w)) return std::nullopt;
    if (!normal_or_zero(product) || !normal_or_zero(inflated)) return std::nullopt;
    const double c = w * product;
    sum.coefficients_normal = sum.coefficients_normal && normal_or_zero(c);
    sum.coefficient[l] = c;
    sum.suffix[l] = product;
    sum.inflated[l] = inflated;
    product = o * product;
    inflated = inflated * (o * (1.0 + growth));
  }
  return sum;
}

}  // namespace certified
