#pragma once

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "certified/decision.hpp"
#include "core/kernels.hpp"
#include "core/numeric.hpp"
#include "core/record.hpp"
#include "core/recursion.hpp"
#include "core/settings.hpp"

namespace plane {

// Log of the standard bivariate normal density without its constant: sq(xx) / -2.0,
// then minus sq(yy) / 2.0.
inline double logpi(double xx, double yy) {
  const double val = core::sq(xx) / -2.0;
  return val - core::sq(yy) / 2.0;
}


// The adaptation record: the state at the end of every iteration (coordinate 0 the
// first, 1 the second), its sign for g and whether it accepted, with its runs of equal
// states (core::Record).
using Record = core::Record<2>;

// sigma(nn, xx1, xx2) from g(nn, xx1, xx2): exp(beta), times pow(r * C + 1, ggamma)
// with r = pow(sq(xx1) + sq(xx2), 0.5), times exp(g), in that order.
inline double sigma_from_g(const core::Settings& settings, double beta, double g, double xx1,
                           double xx2) {
  double p = std::exp(beta);
  const double r = std::pow(core::sq(xx1) + core::sq(xx2), 0.5);
  p = core::power(r * settings.C + 1, settings.ggamma) * p;
  return std::exp(g) * p;
}

// The parts of logaccprob of a move from (xx1, xx2) to (yy1, yy2) that the scale at
// (yy1, yy2) does not enter, given the target's change logpi(yy) - logpi(xx): d = that
// change, then d + 2 log(sigma_x); s = sq(xx1 - yy1) + sq(xx2 - yy2); u = 0.5 /
// sq(sigma_x).
inline certified::RatioTerms ratio_terms(double logpi_change, double xx1, double xx2, double yy1, double yy2,
                                         double sigma_x) {
  double d = logpi_change;
  d = d + 2 * std::log(sigma_x);
  const double s = core::sq(xx1 - yy1) + core::sq(xx2 - yy2);
  const double u = 0.5 / core::sq(sigma_x);
  return {.d = d, .u = u, .s = s, .c = 2.0};
}

// The same with the standard bivariate normal target.
inline certified::RatioTerms ratio_terms(double xx1, double xx2, double yy1, double yy2, double sigma_x) {
  return ratio_terms(logpi(yy1, yy2) - logpi(xx1, xx2), xx1, xx2, yy1, yy2, sigma_x);
}

// logaccprob of a move from (xx1, xx2) to (yy1, yy2), given the scale at each end: d -
// 2 log(sigma_y), w = 0.5 / sq(sigma_y), (u - w) * s + d. The literal evaluation
// computes each scale twice; both computations give the same double.
inline double log_ratio(double xx1, double xx2, double yy1, double yy2, double sigma_x,
                        double sigma_y) {
  return certified::ratio_from_terms(ratio_terms(xx1, xx2, yy1, yy2, sigma_x), sigma_y);
}

// The learned log-scale g over the record, its settings and step tables. K is the
// experiment's kernel, bound when the program is built.
template <core::Kernel K>
class LearnedScale : public core::LearnedRecord<2> {
 public:
  LearnedScale(const core::Settings& settings, double eta_exponent, int record_length)
      : core::LearnedRecord<2>(settings, core::StepTables::power(record_length, eta_exponent, settings.bn),
                               record_length) {}

  // pow(sq(xx2 - x2[ii]) + sq(xx1 - x1[ii]), 0.5) divided by bn: the argument of K.
  double distance_over_bn(int ii, double xx1, double xx2) const {
    const double abdif = std::pow(core::sq(xx2 - record_.x(1)[ii]) + core::sq(xx1 - record_.x(0)[ii]), 0.5);
    return core::quotient(abdif, settings_.bn);
  }

  // K of the distance pow(sq(xx2 - x2[ii]) + sq(xx1 - x1[ii]), 0.5) divided by bn.
  double kernel_term(int ii, double xx1, double xx2) const {
    return K(settings_, distance_over_bn(ii, xx1, xx2));
  }

  // g(nn, xx1, xx2): the recursion over record entries 0 to nn - 1, oldest first.
  //
  // The kernel terms are formed a block of entries at a time, stage by stage: the
  // distances, then K. A block's steps of the recursion are taken in index order while
  // the next block's distances are formed, between their pow calls, and the last
  // block's at the end. Every step is the same operation on the same doubles, in the
  // same order, as in the term-by-term loop, so val is the same double; but the library
  // calls of a block no longer wait on each other or on the chain of steps.
  //
  // An entry that repeats the state before it has the same kernel term: its distance
  // and K read nothing but the entry's two coordinates, whose bits are those of the
  // run's first entry, and the point. So K is formed once per run of equal states (a
  // quarter of the entries of a record that accepts a quarter of its proposals) and
  // each entry's step takes its run's term.
  //
  // With zero_term, a callable on the squared distance d2 = sq(xx2 - x2[ii]) + sq(xx1 -
  // x1[ii]) that is true only where the term's kernel value is +0 exactly, those terms
  // skip the library calls and take 0.0: the step 0.0 * weight + (1 - eta) * val is the
  // same double, so is val.
  double g(int nn, double xx1, double xx2) const {
    double buffers[2][block];
    double* pending = buffers[0];  // kernel terms whose steps are still to be taken
    double* current = buffers[1];
    double distinct[block];  // the distances, then the terms, of the runs that start in the block
    int pending_first = 0;
    int pending_count = 0;
    double run_term = 0.0;  // the term of the run that the block before ended in
    double val = 0.0;
    for (int first = 0; first < nn; first += block) {
      const int count = std::min(block, nn - first);
      const int both = std::min(count, pending_count);
      int starts = 0;
      for (int j = 0; j < both; ++j) {
        if (!record_.repeats(first + j)) distinct[starts++] = distance_over_bn(first + j, xx1, xx2);
        val = steps_.step(val, pending_first + j, pending[j]);
      }
      for (int j = both; j < count; ++j)
        if (!record_.repeats(first + j)) distinct[starts++] = distance_over_bn(first + j, xx1, xx2);
      for (int j = both; j < pending_count; ++j) val = steps_.step(val, pending_first + j, pending[j]);
      core::kernel_block<K>(settings_, distinct, starts);
      run_term = spread_runs(first, count, distinct, run_term, current);
      std::swap(pending, current);
      pending_first = first;
      pending_count = count;
    }
    for (int j = 0; j < pending_count; ++j) val = steps_.step(val, pending_first + j, pending[j]);
    return val;
  }

  template <class ZeroTerm>
  double g(int nn, double xx1, double xx2, const ZeroTerm& zero_term) const {
    double val = 0.0;
    g(nn, std::span<const double>(&xx1, 1), std::span<const double>(&xx2, 1), zero_term, std::span<double>(&val, 1));
    return val;
  }

  // The same at up to max_points points at once: each point's recursion takes the same
  // steps on the same doubles as alone, the points' steps side by side, so that the
  // processor overlaps their chains of dependent steps.
  static constexpr int max_points = 8;
  template <class ZeroTerm>
  void g(int nn, std::span<const double> xx1, std::span<const double> xx2, const ZeroTerm& zero_term,
         std::span<double> out) const {
    const int points = static_cast<int>(std::min(out.size(), static_cast<std::size_t>(max_points)));
    const std::span<const double> x1 = record_.x(0);
    const std::span<const double> x2 = record_.x(1);
    double k[max_points][block];
    double arguments[max_points * block];
    int active[max_points * block];
    double val[max_points] = {};
    double run_term[max_points] = {};  // the term of the run that the block before ended in
    for (int first = 0; first < nn; first += block) {
      const int count = std::min(block, nn - first);
      int used = 0;
      for (int p = 0; p < points; ++p)
        for (int j = 0; j < count; ++j) {
          const int ii = first + j;
          k[p][j] = 0.0;
          if (record_.repeats(ii)) continue;
          const double d2 = core::sq(xx2[p] - x2[ii]) + core::sq(xx1[p] - x1[ii]);
          if (zero_term(d2)) continue;
          arguments[used] = core::quotient(std::pow(d2, 0.5), settings_.bn);
          active[used++] = p * block + j;
        }
      core::kernel_block<K>(settings_, arguments, used);
      for (int m = 0; m < used; ++m) k[active[m] / block][active[m] % block] = arguments[m];
      for (int p = 0; p < points; ++p)
        for (int j = 0; j < count; ++j) {
          if (record_.repeats(first + j)) k[p][j] = j > 0 ? k[p][j - 1] : run_term[p];
        }
      for (int p = 0; p < points; ++p) run_term[p] = k[p][count - 1];
      for (int j = 0; j < count; ++j)
        for (int p = 0; p < points; ++p) val[p] = steps_.step(val[p], first + j, k[p][j]);
    }
    for (int p = 0; p < points; ++p) out[p] = val[p];
  }

  // The most threads a g over nn entries uses, whatever the threads available: one per
  // terms_per_thread kernel terms formed (core/recursion.hpp), and a term is formed once
  // per run of equal states, so a record that rejects three proposals in four has a
  // quarter as many.
  int live_threads(int nn, int terms_per_thread = core::terms_per_thread) const {
    return std::max(1, record_.runs_below(nn) / terms_per_thread);
  }

  // The same double as g(), with the kernel terms spread over a team of at most
  // live_threads(nn, terms_per_thread) threads; scratch holds at least nn entries. Not for
  // use inside a parallel loop. Each thread forms its blocks of terms stage by stage, as
  // g() does, then their products K * weight; the steps, val = product + (1 - eta) * val,
  // are then taken in index order on this thread.
  double g_threaded(int nn, double xx1, double xx2, std::span<double> scratch,
                    int terms_per_thread = core::terms_per_thread) const {
    const int team = std::min(live_threads(nn, terms_per_thread), omp_get_max_threads());
    const int blocks = (nn + block - 1) / block;
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int b = 0; b < blocks; ++b) {
      const int first = b * block;
      const int count = std::min(block, nn - first);
      // A run that began in an earlier block, perhaps another thread's, has its term
      // formed here once more, from the block's first entry.
      const bool continues = record_.repeats(first);
      double distinct[block];
      int starts = 0;
      for (int j = 0; j < count; ++j)
        if (j == 0 || !record_.repeats(first + j)) distinct[starts++] = distance_over_bn(first + j, xx1, xx2);
      core::kernel_block<K>(settings_, distinct, starts);
      double* terms = &scratch[first];
      spread_runs(first, count, distinct + (continues ? 1 : 0), continues ? distinct[0] : 0.0, terms);
      for (int j = 0; j < count; ++j) terms[j] = terms[j] * steps_.weight(first + j);
    }
    double val = 0.0;
    for (int ii = 0; ii < nn; ++ii) val = scratch[ii] + steps_.one_minus_eta(ii) * val;
    return val;
  }

  // g(nn + 1, xx1, xx2) from g(nn, xx1, xx2): one more term of the same recursion.
  double g_next(double g_nn, int nn, double xx1, double xx2) const {
    return steps_.step(g_nn, nn, kernel_term(nn, xx1, xx2));
  }

 private:
  static constexpr int block = 64;  // kernel terms formed together, 512 bytes

  // terms[j], the kernel term of entry first + j for j < count, from the terms of the
  // runs that start in these entries, in order, and run_term, that of the run entry first
  // continues when it repeats; returns the term of the last entry.
  double spread_runs(int first, int count, const double* starts, double run_term, double* terms) const {
    int next = 0;
    for (int j = 0; j < count; ++j) {
      if (!record_.repeats(first + j)) run_term = starts[next++];
      terms[j] = run_term;
    }
    return run_term;
  }
};

}  // namespace plane
