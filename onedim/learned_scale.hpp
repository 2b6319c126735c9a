#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "core/kernels.hpp"
#include "core/recursion.hpp"
#include "core/settings.hpp"

namespace onedim {

// The adaptation record and the learned log-scale g built from it:
//   g(nn, xx): val = 0; for ii = 0 .. nn-1: val = K(|xx - x[ii]| / bn) * (eta(ii) * addsign[ii] / bn)
//                                                + (1 - eta(ii)) * val.
// The step sizes come from tables per record index. Consecutive record entries that hold
// the same state (every rejected iteration repeats the state before it) form one run,
// and K is evaluated once per run: the same argument gives the same kernel value, so
// every term, and every val, is the double of the term-by-term recursion.
template <class Model>
class LearnedScale {
 public:
  LearnedScale(const core::Settings& settings, int length)
      : settings_(settings),
        tables_(length, &Model::eta, settings.bn),
        x_(length),
        addsign_(length),
        accept_(length) {
    runs_.reserve(length);
  }

  int length() const { return static_cast<int>(x_.size()); }
  int size() const { return size_; }  // entries recorded so far
  const core::Settings& settings() const { return settings_; }

  std::span<const double> x() const { return x_; }
  std::span<const int> addsign() const { return addsign_; }
  std::span<const int> accept() const { return accept_; }
  const core::StepTables& tables() const { return tables_; }

  // Records entry size(): the state at the end of that iteration, its sign and whether
  // it accepted.
  void append(double x, int addsign, int accept) {
    const int n = size_++;
    x_[n] = x;
    addsign_[n] = addsign;
    accept_[n] = accept;
    tables_.set_sign(n, addsign);
    if (!runs_.empty() && same_bits(runs_.back().state, x))
      ++runs_.back().end;
    else
      runs_.push_back(Run{x, n, n + 1});
  }

  // K of the distance from xx to record state xi, divided by bn.
  double kernel_at(double xx, double xi) const {
    return Model::K(settings_, core::quotient(std::fabs(xx - xi), settings_.bn));
  }

  // g(nn, xx) over the first nn entries (nn <= size()).
  double g(int nn, double xx) const {
    double val = 0.0;
    for (const Run& run : runs_) {
      if (run.start >= nn) break;
      const double k = kernel_at(xx, run.state);
      const int end = std::min(run.end, nn);
      for (int ii = run.start; ii < end; ++ii) val = tables_.step(val, ii, k);
    }
    return val;
  }

  // g(nn + 1, xx) from gval = g(nn, xx): the recursion carries val from one index to
  // the next and nothing else, so one more step gives the same double as a fresh walk.
  double g_next(double gval, int nn, double xx) const {
    return tables_.step(gval, nn, kernel_at(xx, x_[nn]));
  }

  // out[k] = g(nn, xx[k]) for every k, in blocks of interleaved points, spread over all
  // threads when the work is worth waking them. Each point keeps its own val and its
  // own order of terms.
  void g(int nn, std::span<const double> xx, std::span<double> out) const {
    const int count = static_cast<int>(xx.size());
    const int blocks = (count + lanes - 1) / lanes;
    const bool threaded = static_cast<long>(count) * nn >= threaded_terms;
#pragma omp parallel for schedule(dynamic, 4) if (threaded)
    for (int b = 0; b < blocks; ++b) {
      const int first = b * lanes;
      const int used = std::min(lanes, count - first);
      double points[lanes];
      double values[lanes];
      for (int j = 0; j < lanes; ++j) points[j] = xx[first + std::min(j, used - 1)];
      g_block(nn, points, values);
      for (int j = 0; j < used; ++j) out[first + j] = values[j];
    }
  }

 private:
  static constexpr int lanes = 4;
  static constexpr long threaded_terms = 1L << 21;

  struct Run {
    double state;
    int start;  // first record index holding the state
    int end;    // one past the last
  };

  static bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  }

  void g_block(int nn, const double* points, double* values) const {
    double val[lanes];
    double k[lanes];
    for (int j = 0; j < lanes; ++j) val[j] = 0.0;
    for (const Run& run : runs_) {
      if (run.start >= nn) break;
      for (int j = 0; j < lanes; ++j) k[j] = kernel_at(points[j], run.state);
      const int end = std::min(run.end, nn);
      for (int ii = run.start; ii < end; ++ii)
        for (int j = 0; j < lanes; ++j) val[j] = tables_.step(val[j], ii, k[j]);
    }
    for (int j = 0; j < lanes; ++j) values[j] = val[j];
  }

  core::Settings settings_;
  core::StepTables tables_;
  std::vector<double> x_;
  std::vector<int> addsign_;
  std::vector<int> accept_;
  std::vector<Run> runs_;
  int size_ = 0;
};

}  // namespace onedim
