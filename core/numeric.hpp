#pragma once

#include <bit>
#include <cstdint>

namespace core {

// Whether two doubles are one value bit for bit: a state repeated by a rejected move is a
// copy, so its bits equal the state before it, and -0 and +0, or two NaNs, are not merged.
inline bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

inline double sq(double xx) { return xx * xx; }

inline int indicator(int xx) { return xx != 0 ? 1 : 0; }

// 1 exactly when bb is a multiple of aa, by the truncating quotient multiplied back.
inline int divides(int aa, int bb) { return (bb / aa) * aa == bb ? 1 : 0; }

// Sum in index order, each partial sum a double, divided by the count; NaN for nn = 0.
inline double mean(const double* xx, int nn) {
  double val = 0.0;
  for (int ii = 0; ii < nn; ++ii) val = val + xx[ii];
  return val / nn;
}

}  // namespace core
