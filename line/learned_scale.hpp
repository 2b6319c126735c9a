#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/kernels.hpp"
#include "core/numeric.hpp"
#include "core/record.hpp"
#include "core/recursion.hpp"
#include "core/settings.hpp"

namespace line {

// The instructions the batched g runs on: SSE2, which every x86-64 processor has, or
// AVX2 where the processor has it. Both give the same doubles (lane by lane the same
// IEEE multiplications and additions, no fused ones); the choice is an argument so that
// a test can run both on one machine.
enum class Instructions { sse2, avx2 };

inline Instructions best_instructions() {
  static const Instructions best = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? Instructions::avx2 : Instructions::sse2;
  }();
  return best;
}

// The learned log-scale g built from the adaptation record:
//   g(nn, xx): val = 0; for ii = 0 .. nn-1: val = K(|xx - x[ii]| / bn) * (eta(ii) * addsign[ii] / bn)
//                                                + (1 - eta(ii)) * val.
// The step sizes come from tables per record index. K is evaluated once per run of equal
// states of the record (core::Record): the same argument gives the same kernel value, so
// every term, and every val, is the double of the term-by-term recursion.
template <class Model>
class LearnedScale : public core::LearnedRecord<1> {
 public:
  LearnedScale(const core::Settings& settings, double eta_exponent, int length)
      : core::LearnedRecord<1>(
            settings,
            core::StepTables(
                length, [eta_exponent](int ii) { return Model::eta(ii, eta_exponent); }, settings.bn),
            length) {}

  // K of the distance from xx to record state xi, divided by bn.
  double kernel_at(double xx, double xi) const {
    return Model::K(settings_, core::quotient(std::fabs(xx - xi), settings_.bn));
  }

  // g(nn, xx) over the first nn entries (nn <= record().size()).
  double g(int nn, double xx) const {
    const std::span<const double> x = record_.x();
    double val = 0.0;
    for (const Run& run : record_.runs()) {
      if (run.start >= nn) break;
      const double k = kernel_at(xx, x[run.start]);
      const int end = std::min(run.end, nn);
      for (int ii = run.start; ii < end; ++ii) val = steps_.step(val, ii, k);
    }
    return val;
  }

  // g(nn + 1, xx) from gval = g(nn, xx): the recursion carries val from one index to
  // the next and nothing else, so one more step gives the same double as a fresh walk.
  double g_next(double gval, int nn, double xx) const {
    return steps_.step(gval, nn, kernel_at(xx, record_.x()[nn]));
  }

  // out[k] = g(nn, xx[k]) for every k, in blocks of points that walk the record
  // together, spread over all threads when the work is worth waking them. Each point
  // keeps its own val and its own order of terms.
  void g(int nn, std::span<const double> xx, std::span<double> out,
         Instructions instructions = best_instructions()) const {
    const int count = static_cast<int>(xx.size());
    const int wide = count / lanes;
    const int blocks = wide + (count - wide * lanes + tail_lanes - 1) / tail_lanes;
    const bool threaded = static_cast<long>(count) * nn >= threaded_terms;
    const int runs = record_.runs_below(nn);
#pragma omp parallel for schedule(dynamic, 2) if (threaded)
    for (int b = 0; b < blocks; ++b) {
      if (b < wide) {
        g_block<lanes>(instructions, nn, runs, &xx[b * lanes], &out[b * lanes]);
      } else {
        const int first = wide * lanes + (b - wide) * tail_lanes;
        const int used = std::min(tail_lanes, count - first);
        double points[tail_lanes];
        double values[tail_lanes];
        for (int j = 0; j < tail_lanes; ++j) points[j] = xx[first + std::min(j, used - 1)];
        g_block<tail_lanes>(instructions, nn, runs, points, values);
        for (int j = 0; j < used; ++j) out[first + j] = values[j];
      }
    }
  }

 private:
  // Points per block, and per block of the last few points (the rest padded with a
  // copy of the last): a block pays K for all its lanes, and a batch of one or two
  // points (the trial moves outside the table) should not pay for sixteen.
  static constexpr int lanes = 16;
  static constexpr int tail_lanes = 4;
  // Runs whose kernel values a block forms before it takes their steps.
  static constexpr int run_block = 32;
  static constexpr long threaded_terms = 1L << 21;

  // Two and four doubles: every arithmetic operation on them is the IEEE operation on
  // each lane. Two fill an SSE2 register, four an AVX one.
  using Pair = double __attribute__((vector_size(16)));
  using Quad = double __attribute__((vector_size(32)));

  using Run = core::Record<1>::Run;

  template <int L>
  void g_block(Instructions instructions, int nn, int runs, const double* points, double* values) const {
    if (instructions == Instructions::avx2)
      g_block_avx2<L>(nn, runs, points, values);
    else
      g_block_lanes<L, Pair>(nn, runs, points, values);
  }

  template <int L>
  [[gnu::target("avx2")]] void g_block_avx2(int nn, int runs, const double* points, double* values) const {
    g_block_lanes<L, Quad>(nn, runs, points, values);
  }

  // values[j] = g(nn, points[j]) for the L points of a block, over the first run_count runs.
  // A block of runs at a time: first the kernel arguments and values of every run and
  // point, stage by stage (the library calls back to back, none waiting on another or
  // on the recursion), then the steps of the block's record entries in index order,
  // each reading its run's kernel values, with no branch at a run's end. Every step is
  // val = K * weight + (1 - eta) * val on the same doubles, in the same order, as the
  // term-by-term recursion; the lanes only carry several points' chains at once.
  // Inlined into each caller, so that it is compiled for the caller's instructions.
  template <int L, class Vector>
  [[gnu::always_inline]] inline void g_block_lanes(int nn, int run_count, const double* points, double* values) const {
    constexpr int width = sizeof(Vector) / sizeof(double);
    const std::span<const double> x = record_.x();
    const std::span<const Run> runs = record_.runs();
    Vector val[L / width] = {};
    double k[run_block * L];
    for (int first = 0; first < run_count; first += run_block) {
      const int count = std::min(run_block, run_count - first);
      for (int r = 0; r < count; ++r) {
        const double state = x[runs[first + r].start];
        for (int j = 0; j < L; ++j) k[r * L + j] = core::quotient(std::fabs(points[j] - state), settings_.bn);
      }
      core::kernel_block<Model::K>(settings_, k, count * L);
      const int end = std::min(runs[first + count - 1].end, nn);
      for (int ii = runs[first].start; ii < end; ++ii) {
        const double* kr = k + (record_.run_of(ii) - first) * L;
        const double weight = steps_.weight(ii);
        const double one_minus_eta = steps_.one_minus_eta(ii);
        for (int v = 0; v < L / width; ++v) {
          Vector kv;
          std::memcpy(&kv, kr + v * width, sizeof kv);
          val[v] = kv * weight + one_minus_eta * val[v];
        }
      }
    }
    std::memcpy(values, val, sizeof val);
  }

};

}  // namespace line
