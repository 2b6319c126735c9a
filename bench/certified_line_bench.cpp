// The line's certified accept tests: the cost of the fast g at one point beside the
// plain recursion's, on one thread, for every kernel shape, and the share of the tests
// of whole program runs that fell back to the plain evaluation.
//
//   build/bin/certified-line-bench
//
// Each record is its experiment's own after the adaptation run (seed 12345; ex1-kernel1's
// has 9999 entries in about 2300 runs of equal states). The points are those of a chain's proposals, normal
// deviates around the target's bulk. The whole-run cases run a program's experiment in a
// scratch folder (its files and console are discarded) and report the accept tests put
// to the fast path and the share of them that fell back, for every line program (with a
// live scale all of its chains' and acceptance counts' tests, with a table those whose
// proposal lies outside it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/records.hpp"
#include "certified/avx2.hpp"
#include "core/kernels.hpp"
#include "line/certified_scale.hpp"
#include "line_programs.hpp"
#include "programs/ex1-kernel1/definition.hpp"
#include "programs/norm1d-kernel3-14/definition.hpp"

namespace {

std::vector<double> proposals() {
  core::Rand48 generator;
  generator.srand48(7);
  std::vector<double> points(1024);
  for (double& p : points) p = 3.0 * core::normal(generator);
  return points;
}

// The shapes that have a case.
std::vector<core::KernelShape> covered;

// The plain and the fast g(nn, .) of the experiment's record, nn = iterations - 1, at
// one point at a time; the fast one as the chains form it (line::fast_kernel).
template <class M>
void register_shape(const std::string& variant, const sampler::Experiment<1>& experiment) {
  constexpr core::KernelShape shape = *core::shape_of<M::K>;
  covered.push_back(shape);
  const std::string name = std::string(core::describe(shape).name) + (variant.empty() ? "" : "_" + variant);
  struct Case {
    line::LearnedScale<M> scale;
    std::optional<line::FastLearnedScale> fast;
    int nn;
    explicit Case(const sampler::Experiment<1>& e)
        : scale(bench::adapted_scale<line::Line<M>>(e, 12345)), nn(e.sizes.iterations - 1) {
      if (const std::optional<line::FastKernel> kernel = line::fast_kernel<M::K>(scale.settings()))
        fast = line::FastLearnedScale::make(*kernel, scale.settings(), scale.record(), scale.steps(), nn);
    }
  };
  auto built = std::make_shared<std::unique_ptr<Case>>();
  auto get = [built, experiment]() -> const Case& {
    if (!*built) *built = std::make_unique<Case>(experiment);
    return **built;
  };
  benchmark::RegisterBenchmark(("plain_g/" + name).c_str(), [get](benchmark::State& state) {
    const Case& c = get();
    // A local copy: GCC 12 runs the loop over the shared case's scale, reached through a
    // reference, at half this speed (measured), which would time the harness.
    const line::LearnedScale<M> scale = c.scale;
    const int nn = c.nn;
    const std::vector<double> points = proposals();
    std::size_t k = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(scale.g(nn, points[k]));
      k = (k + 1) % points.size();
    }

  })->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
  benchmark::RegisterBenchmark(("fast_g/" + name).c_str(), [get](benchmark::State& state) {
    const Case& c = get();
    if (!c.fast) {
      state.SkipWithError("no fast form on this processor or for these settings");
      return;
    }
    const std::vector<double> points = proposals();
    std::size_t k = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(c.fast->kernel() == line::FastKernel::identical
                                   ? c.fast->template identical_g<M::K>(points[k])
                                   : c.fast->exponential_g(points[k]));
      k = (k + 1) % points.size();
    }
    state.counters["runs"] = c.fast->runs();
    // seconds per run of equal states, printed with its SI prefix (for example "1.5ns")
    state.counters["per_run"] = benchmark::Counter(
        static_cast<double>(c.fast->runs()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  })->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
}

// Every shape of core::kernel_shapes: each line program of programs/list with its
// experiment (the case named after it), and the shapes no line program uses (kernel2 with
// ex1-kernel1's settings, kernel4 with norm1d-kernel3-14's); a shape without a case is
// reported.
const bool shapes_registered = [] {
  program_list::each_line_program([]<class Definition>(std::string_view name) {
    register_shape<typename Definition::Target>(std::string(name), Definition::experiment);
  });
  register_shape<line::NormalTarget<core::kernel2>>("", ex1_kernel1::Definition::experiment);
  register_shape<line::NormalTarget<core::kernel4>>("", norm1d_kernel3_14::Definition::experiment);
  for (const core::KernelDescription& d : core::kernel_shapes)
    if (std::find(covered.begin(), covered.end(), d.shape) == covered.end())
      benchmark::RegisterBenchmark((std::string("fast_g/") + d.name).c_str(),
                                   [](benchmark::State& state) { state.SkipWithError("no case of this shape"); });
  return true;
}();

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

// Whole runs of every line program of programs/list, seeds 12345 and 777.
const bool runs_registered = [] {
  program_list::each_line_program([]<class Definition>(std::string_view name) {
    for (const std::uint32_t seed : {12345u, 777u})
      benchmark::RegisterBenchmark((std::string(name) + "_run/seed_" + std::to_string(seed)).c_str(),
                                   [seed](benchmark::State& state) { whole_run<Definition>(state, seed); })
          ->Unit(benchmark::kSecond)
          ->Iterations(1)
          ->UseRealTime();
  });
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
