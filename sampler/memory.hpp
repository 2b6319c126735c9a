#pragma once

#include <cstdint>
#include <string>

#include "sampler/experiment.hpp"

// What a run holds in memory and how much work its adaptation is, from its experiment
// alone, before anything is allocated; a run that needs more than its memory limit is
// refused as a command line that is not a valid run.
namespace sampler {

// The bytes a run holds at its peak, by the arrays that make them (sampler/run.hpp,
// line/, plane/), each counted at 8 bytes a double and 4 an int.
struct MemoryEstimate {
  std::uint64_t chains = 0;  // every production chain's states, all held until the last is written
  // Per adaptation iteration: the record (states, signs, acceptances, runs of equal
  // states), g's step tables (eta, 1 - eta, weight), beta's steps, the run's scratch,
  // the certified plan of g and each chain's scratch of the live scale.
  std::uint64_t record = 0;
  std::uint64_t table = 0;   // the scale table (appg, appsig, its points) and its curve files
  std::uint64_t grid = 0;    // the curve files' grid of g and sigma, where the run writes one
  std::uint64_t trials = 0;  // the trial moves of a local acceptance estimate
  // The program, its libraries, the threads' runtime and a result file's buffer: the
  // resident memory of a run of the smallest sizes (measured: 5.0 MiB on the line and
  // in the plane, with 4 threads).
  static constexpr std::uint64_t base = std::uint64_t{5} << 20;

  std::uint64_t total() const { return base + chains + record + table + grid + trials; }
};

// The bytes of each record entry: on the line, the record's 36 (the state, sign,
// acceptance and run of equal states with its index), the step tables' 24 and beta's
// steps and the scratch 16, and with a learned scale the certified plan's 24; in the
// plane, the record's 28, the step tables' 24 and beta's steps and the scratch 16, and
// with a learned scale the certified plan's 40 and its cells' 41 (--exact builds no
// plan: the estimate is then above the need).
inline constexpr std::uint64_t line_entry_bytes = 36 + 24 + 16;
inline constexpr std::uint64_t line_plan_entry_bytes = 24;
inline constexpr std::uint64_t plane_entry_bytes = 28 + 24 + 16;
inline constexpr std::uint64_t plane_plan_entry_bytes = 40 + 41;

template <int D>
MemoryEstimate memory_estimate(const Experiment<D>& e) {
  const std::uint64_t iterations = static_cast<std::uint64_t>(e.sizes.iterations);
  const std::uint64_t chains = static_cast<std::uint64_t>(e.sizes.chains);
  MemoryEstimate m;
  m.chains = chains * D * static_cast<std::uint64_t>(e.sizes.chain_length) * 8;
  const bool plan = e.scale.kind == core::ScaleKind::learned;
  const std::uint64_t entry = D == 1 ? line_entry_bytes + (plan ? line_plan_entry_bytes : 0)
                                     : plane_entry_bytes + (plan ? plane_plan_entry_bytes : 0);
  m.record = iterations * (entry + chains * 8);
  if (e.sampling == SamplingScale::tabulated || e.curves == Curves::table) {
    const std::uint64_t cells = static_cast<std::uint64_t>(e.table.cells);
    // the line: points, appg, appsig, and the two curves as written; the plane: appg and
    // appsig on cells^2 cells, and the cells' bounds
    m.table = D == 1 ? 5 * (cells + 1) * 8 : 2 * cells * cells * 8 + (cells + 1) * 8;
  }
  if (e.curves == Curves::plotting_grid) {
    const Window& w = e.window;
    std::uint64_t points = static_cast<std::uint64_t>(w.graphsp) * (w.graphright - w.graphleft) + 1;
    if (D == 2) points *= static_cast<std::uint64_t>(w.graphsp) * (w.graphtop - w.graphbottom) + 1;
    m.grid = 2 * points * 8;  // g and sigma at every point
  }
  m.trials = static_cast<std::uint64_t>(e.sizes.trials) * ((3 * D + 3) * 8 + 9);
  return m;
}

// The kernel terms the adaptation run forms: iteration n evaluates g at its proposal
// over the n entries before it (in the plane one term per run of equal states, so at
// most this many), and g at the state one step further: n(n - 1) / 2 + n - 1 for n
// iterations, the square of the count that makes its time.
inline std::uint64_t adaptation_kernel_terms(int iterations) {
  const std::uint64_t n = static_cast<std::uint64_t>(iterations);
  return n == 0 ? 0 : n * (n - 1) / 2 + n - 1;
}

// A size in MiB as a message gives it, rounded up.
inline std::string mebibytes(std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

}  // namespace sampler
