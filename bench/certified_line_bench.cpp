// The line's certified accept tests: the cost of the fast g at one point beside the
// plain recursion's, on one thread, and the share of the tests of whole program runs
// that fell back to the plain evaluation.
//
//   build/bin/certified-line-bench
//
// The record is ex1-kernel1's own after its adaptation run (seed 12345): 9999 entries in
// about 2300 runs of equal states. The points are those of a chain's proposals, normal
// deviates around the target's bulk. The whole-run cases run a program's experiment in a
// scratch folder (its files and console are discarded) and report the accept tests put
// to the fast path and the share of them that fell back: all of ex1-kernel1's chains and
// acceptance counts, and ex2-change3's tests whose proposal lies outside its table.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/records.hpp"
#include "core/avx2.hpp"
#include "onedim/certified_scale.hpp"
#include "programs/ex1-kernel1/experiment.hpp"
#include "programs/ex2-change3/experiment.hpp"

namespace {

using Model = ex1_kernel1::Model;
constexpr int nn = 9999;

std::vector<double> proposals() {
  core::Rand48 generator;
  generator.srand48(7);
  std::vector<double> points(1024);
  for (double& p : points) p = 3.0 * core::normal(generator);
  return points;
}

void plain_g(benchmark::State& state) {
  const onedim::LearnedScale<Model> scale = bench::line_record<Model>(ex1_kernel1::experiment, 12345);
  const std::vector<double> points = proposals();
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scale.g(nn, points[k]));
    k = (k + 1) % points.size();
  }
}

void fast_g(benchmark::State& state) {
  if (!core::cpu_has_avx2()) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  const onedim::LearnedScale<Model> scale = bench::line_record<Model>(ex1_kernel1::experiment, 12345);
  const std::optional<onedim::FastLearnedScale> fast = onedim::FastLearnedScale::make(
      onedim::FastKernel::exponential, scale.settings(), scale.x(), scale.tables(), nn);
  const std::vector<double> points = proposals();
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fast->exponential_g(points[k]));
    k = (k + 1) % points.size();
  }
  state.counters["runs"] = fast->runs();
  // seconds per run of equal states, printed with its SI prefix (for example "1.5ns")
  state.counters["per_run"] = benchmark::Counter(
      static_cast<double>(fast->runs()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class Program>
void whole_run(benchmark::State& state, const onedim::Experiment& experiment, std::uint32_t seed) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("certified-line-bench-" + std::to_string(seed));
  std::filesystem::create_directories(folder);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  typename onedim::Run<Program>::CertifiedCounts counts;
  for (auto _ : state) {
    core::Rand48 generator;
    core::seedrand(generator, seed);
    onedim::Run<Program> run(experiment, generator);
    bench::without_console([&] { run(); });
    counts = run.certified_counts();
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  state.counters["tests"] = static_cast<double>(counts.decisions);
  state.counters["fallbacks"] = static_cast<double>(counts.fallbacks);
  state.counters["fallback_percent"] =
      counts.decisions > 0 ? 100.0 * static_cast<double>(counts.fallbacks) / static_cast<double>(counts.decisions)
                           : 0.0;
}

BENCHMARK(plain_g)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(fast_g)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
void ex1_kernel1_run(benchmark::State& state, std::uint32_t seed) {
  whole_run<Model>(state, ex1_kernel1::experiment, seed);
}

void ex2_change3_run(benchmark::State& state, std::uint32_t seed) {
  whole_run<ex2_change3::Model>(state, ex2_change3::experiment, seed);
}

BENCHMARK_CAPTURE(ex1_kernel1_run, seed_12345, 12345u)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(ex1_kernel1_run, seed_777, 777u)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(ex2_change3_run, seed_12345, 12345u)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
