#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include "sampler/experiment.hpp"

// The two covariance scales' proposal factors, as docs/variants-and-targets.md states
// their updates: a lower-triangular L with the proposal y = x + L z, z a vector of D
// standard normal deviates.
namespace sampler::covariance {

template <int D>
using Matrix = std::array<std::array<double, D>, D>;

template <int D>
using Point = std::array<double, D>;

// s_d = 2.38 / sqrt(D), the scale of a normal proposal on a normal target of D coordinates.
template <int D>
double scale_factor() {
  return 2.38 / std::sqrt(static_cast<double>(D));
}

template <int D>
Matrix<D> identity(double diagonal) {
  Matrix<D> a{};
  for (int i = 0; i < D; ++i) a[i][i] = diagonal;
  return a;
}

// The lower-triangular L with L L^T = a (a symmetric positive definite), column by column.
template <int D>
Matrix<D> cholesky(const Matrix<D>& a) {
  Matrix<D> l{};
  for (int j = 0; j < D; ++j) {
    double diagonal = a[j][j];
    for (int k = 0; k < j; ++k) diagonal = diagonal - l[j][k] * l[j][k];
    l[j][j] = std::sqrt(diagonal);
    for (int i = j + 1; i < D; ++i) {
      double below = a[i][j];
      for (int k = 0; k < j; ++k) below = below - l[i][k] * l[j][k];
      l[i][j] = below / l[j][j];
    }
  }
  return l;
}

// l z, coordinate by coordinate: (l z)_i = sum over j <= i of l_ij z_j, j increasing.
template <int D>
Point<D> times(const Matrix<D>& l, const Point<D>& z) {
  Point<D> v{};
  for (int i = 0; i < D; ++i) {
    double sum = 0.0;
    for (int j = 0; j <= i; ++j) sum = sum + l[i][j] * z[j];
    v[i] = sum;
  }
  return v;
}

// The empirical covariance of the states added so far, by the recursion
//   d = x - m_n,  m_{n+1} = m_n + d / (n + 1),  S_{n+1} = S_n + (n / (n + 1)) d d^T,
// with m_0 = 0 and S_0 = 0, and Sigma_n = S_n / (n - 1) for n >= 2 states.
template <int D>
class EmpiricalCovariance {
 public:
  void add(const Point<D>& x) {
    const double n = static_cast<double>(count_);
    Point<D> d;
    for (int i = 0; i < D; ++i) d[i] = x[i] - mean_[i];
    for (int i = 0; i < D; ++i) mean_[i] = mean_[i] + d[i] / (n + 1);
    const double weight = n / (n + 1);
    for (int i = 0; i < D; ++i)
      for (int j = 0; j < D; ++j) squares_[i][j] = squares_[i][j] + weight * d[i] * d[j];
    ++count_;
  }
  int count() const { return count_; }
  const Point<D>& mean() const { return mean_; }
  Matrix<D> covariance() const {
    Matrix<D> sigma{};
    for (int i = 0; i < D; ++i)
      for (int j = 0; j < D; ++j) sigma[i][j] = squares_[i][j] / (count_ - 1);
    return sigma;
  }

 private:
  int count_ = 0;
  Point<D> mean_{};
  Matrix<D> squares_{};
};

// The factor of the covariance scale with this past: the Cholesky factor of
// s_d^2 (Sigma_n + epsilon I) once the past holds more than `start` states, else that of
// the initial s_d^2 (1 + epsilon) I, which is s_d sqrt(1 + epsilon) I.
template <int D>
Matrix<D> learned_factor(const EmpiricalCovariance<D>& past, const CovarianceSettings& settings) {
  const double sd = scale_factor<D>();
  const double sd2 = sd * sd;
  if (past.count() <= settings.start) return identity<D>(sd * std::sqrt(1 + settings.epsilon));
  Matrix<D> a = past.covariance();
  for (int i = 0; i < D; ++i) {
    a[i][i] = a[i][i] + settings.epsilon;
    for (int j = 0; j < D; ++j) a[i][j] = sd2 * a[i][j];
  }
  return cholesky<D>(a);
}

// The step size of the robust factor after adaptation iteration n (from 0):
// eta_n = min(1, step (n + 1)^-exponent).
inline double robust_step(int n, const CovarianceSettings& settings) {
  return std::min(1.0, settings.robust_step * std::pow(n + 1.0, -settings.robust_exponent));
}

// The robust factor after a proposal l z whose acceptance probability was alpha:
// the Cholesky factor of l (I + eta (alpha - 0.234) z z^T / |z|^2) l^T
//   = l l^T + eta (alpha - 0.234) (l z) (l z)^T / |z|^2,
// positive definite as eta <= 1 keeps 1 + eta (alpha - 0.234) >= 0.766. A z of length 0
// leaves l as it is.
template <int D>
Matrix<D> robust_factor(const Matrix<D>& l, const Point<D>& z, double alpha, double eta) {
  double length2 = 0.0;
  for (int i = 0; i < D; ++i) length2 = length2 + z[i] * z[i];
  if (!(length2 > 0)) return l;
  const Point<D> v = times<D>(l, z);
  const double weight = eta * (alpha - target_acceptance) / length2;
  Matrix<D> a{};
  for (int i = 0; i < D; ++i)
    for (int j = 0; j < D; ++j) {
      double sum = 0.0;
      for (int k = 0; k < D; ++k) sum = sum + l[i][k] * l[j][k];
      a[i][j] = sum + weight * v[i] * v[j];
    }
  return cholesky<D>(a);
}

}  // namespace sampler::covariance
