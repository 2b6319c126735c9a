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
#include "programs/ex1-kernel1/definition.hpp"
#include "programs/ex2-change3/definition.hpp"

namespace {

using Model = ex1_kernel1::Definition::Target;
constexpr int nn = 9999;

std::vector<double> proposals() {
  core::Rand48 generator;
  generator.srand48(7);
  std::vector<double> points(1024);
  for (double& p : points) p = 3.0 * core::normal(generator);
  return points;
}

void plain_g(benchmark::State& state) {
  const onedim::LearnedScale<Model> scale = bench::adapted_scale<ex1_kernel1::Definition>(12345);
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
  const onedim::LearnedScale<Model> scale = bench::adapted_scale<ex1_kernel1::Definition>(12345);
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

template <class Definition>
void whole_run(benchmark::State& state, std::uint32_t seed) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("certified-line-bench-" + std::to_string(seed));
  std::filesystem::create_directories(folder);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  sampler::DecisionCounts counts;
  for (auto _ : state) {
    core::Rand48 generator;
    core::seedrand(generator, seed);
    sampler::Run<typename Definition::Model> run(Definition::experiment, generator);
    bench::without_console([&] { sampler::run_all(run, core::desktop_clock); });
    counts = run.decisions();
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  const std::int64_t tests = counts.fast + counts.exact;
  state.counters["tests"] = static_cast<double>(tests);
  state.counters["fallbacks"] = static_cast<double>(counts.exact);
  state.counters["fallback_percent"] =
      tests > 0 ? 100.0 * static_cast<double>(counts.exact) / static_cast<double>(tests) : 0.0;
}

BENCHMARK(plain_g)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(fast_g)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
void ex1_kernel1_run(benchmark::State& state, std::uint32_t seed) {
  whole_run<ex1_kernel1::Definition>(state, seed);
}

void ex2_change3_run(benchmark::State& state, std::uint32_t seed) {
  whole_run<ex2_change3::Definition>(state, seed);
}

BENCHMARK_CAPTURE(ex1_kernel1_run, seed_12345, 12345u)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(ex1_kernel1_run, seed_777, 777u)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(ex2_change3_run, seed_12345, 12345u)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
