#pragma once

namespace core {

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
