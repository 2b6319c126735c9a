// Cost of the certified fast g per kernel term, on one thread, for every planar kernel,
// with the share of grid points that fall back to the plain evaluation.
//
//   build/bin/certified-grid-bench
//
// Each case builds a record of the real length (10000 entries, shaped like a planar
// adaptation run's) and times the fast lanes over four rows of the real 900 x 900 grid
// (a = -30, -10, 0 and 15: 3600 points). Outside the timed loop it forms the printable
// values of all 810000 grid points on all threads and reports the share that fell back.
// point_g times the single-point evaluation of the accept tests, and accept_tests whole
// tests with the share that the fast value leaves to the plain g.
// The cost per term is taken from the processor time of the timing thread, so that it
// stays meaningful on a machine shared with other work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "certified/decision.hpp"
#include "core/kernels.hpp"
#include "core/rand48.hpp"

#include "tests/support/planar_record.hpp"
#include "plane/certified_grid.hpp"

namespace {

constexpr int record_length = 10000;

// A record of the real length, shaped like a planar adaptation run's, with its tables.
struct Record {
  explicit Record(const test_support::PlanarExperiment& experiment)
      : planar(experiment, test_support::synthetic_planar_record(record_length, 2024, 1.7)),
        model{experiment.kernel, experiment.settings, 1.37},
        view(planar.view()),
        fast(model, view, record_length) {}

  test_support::PlanarModel planar;
  plane::GridModel model;
  plane::RecordView view;
  plane::FastPoints fast;  // the single-point evaluation
};

void fast_g_per_term(benchmark::State& state, const test_support::PlanarExperiment& experiment) {
  const Record r(experiment);
  const plane::GridModel& model = r.model;
  const plane::RecordView& view = r.view;
  if (!plane::fast_path_available(model)) {
    state.SkipWithError("no fast path on this processor");
    return;
  }

  const std::vector<double> axis = test_support::grid_axis(-30, 30, 15);
  std::vector<double> a, b;
  for (const double row : {-30.0, -10.0, 0.0, 15.0})
    for (const double column : axis) {
      a.push_back(row);
      b.push_back(column);
    }
  std::vector<plane::FastValue> values(a.size());

  std::vector<double> g(axis.size() * axis.size());
  const plane::CertifiedGridCounts counts =
      plane::printable_grid_g(model, view, record_length, {axis, axis}, g, r.planar.plain_g(record_length));

  for (auto _ : state) {
    plane::fast_grid_values(model, view, record_length, a, b, values);
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  const double terms = static_cast<double>(a.size()) * record_length;
  // seconds per term, printed with its SI prefix (for example "1.5ns")
  state.counters["per_term"] = benchmark::Counter(
      terms, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["fallback_percent"] =
      100.0 * static_cast<double>(counts.exact) / static_cast<double>(counts.points);
}

// The single-point evaluation of the accept tests, at points spread over and around
// the record's cloud (a chain's proposals), one point at a time.
void point_g_per_term(benchmark::State& state, const test_support::PlanarExperiment& experiment) {
  const Record r(experiment);
  const plane::FastPoints& fast = r.fast;
  if (!fast.available()) {
    state.SkipWithError("no fast path on this processor");
    return;
  }
  std::vector<double> a, b;
  for (int k = 0; k < 64; ++k) {
    a.push_back(-6.0 + 0.19 * k);
    b.push_back(4.0 - 0.13 * k);
  }
  for (auto _ : state)
    for (std::size_t k = 0; k < a.size(); ++k) benchmark::DoNotOptimize(fast.at(a[k], b[k]));
  state.counters["per_term"] =
      benchmark::Counter(static_cast<double>(a.size()) * record_length,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Accept tests as a chain makes them: from 16 states over and around the record's
// cloud, each with its exact scale, 256 proposals at that scale with their uniforms.
// Each test forms the fast value at the proposal and decides from it where the bound
// settles the test; fallback_percent is the share it leaves to the plain g.
void accept_tests(benchmark::State& state, const test_support::PlanarExperiment& experiment) {
  const Record r(experiment);
  const plane::GridModel& model = r.model;
  const plane::FastPoints& fast = r.fast;
  if (!fast.available()) {
    state.SkipWithError("no fast path on this processor");
    return;
  }
  struct Test {
    double p1, p2, sigma_p, y1, y2, log_u;
  };
  std::vector<Test> tests;
  core::Rand48 generator;
  generator.srand48(7);
  for (int k = 0; k < 16; ++k) {
    const double p1 = 0.6 * k - 3.0, p2 = 2.0 - 0.4 * k;
    const double sigma_p = plane::sigma_from_g(
        model.settings, model.beta, r.planar.g(record_length, p1, p2), p1, p2);
    for (int j = 0; j < 256; ++j) {
      const double y1 = core::normal(generator) * sigma_p + p1;
      const double y2 = core::normal(generator) * sigma_p + p2;
      tests.push_back({p1, p2, sigma_p, y1, y2, std::log(generator.drand48())});
    }
  }
  std::int64_t unsure = 0;
  for (auto _ : state) {
    unsure = 0;
    for (const Test& t : tests) {
      const plane::FastValue v = fast.at(t.y1, t.y2);
      certified::Decision decision = certified::Decision::unsure;
      if (v.status == plane::FastStatus::bounded)
        decision = certified::certified_accept(
            plane::ratio_terms(t.p1, t.p2, t.y1, t.y2, t.sigma_p),
            plane::sigma_from_g(model.settings, model.beta, v.g, t.y1, t.y2),
            certified::log_scale_bound(v.g, v.bound), t.log_u);
      unsure += decision == certified::Decision::unsure && v.status != plane::FastStatus::inactive;
    }
    benchmark::DoNotOptimize(unsure);
  }
  state.counters["per_test"] = benchmark::Counter(
      static_cast<double>(tests.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["fallback_percent"] = 100.0 * static_cast<double>(unsure) / static_cast<double>(tests.size());
}

// Every case of one measurement, shape by shape in the order of core::kernel_shapes; a
// shape without a planar experiment is reported rather than left out.
void register_cases(const std::string& measurement,
                    void (*measure)(benchmark::State&, const test_support::PlanarExperiment&)) {
  const std::vector<test_support::PlanarExperiment> experiments = test_support::planar_experiments();
  for (const core::KernelDescription& d : core::kernel_shapes) {
    bool covered = false;
    for (const test_support::PlanarExperiment& experiment : experiments) {
      if (core::shape_of_function(experiment.kernel) != d.shape) continue;
      covered = true;
      benchmark::RegisterBenchmark((measurement + "/" + experiment.name).c_str(),
                                   [experiment, measure](benchmark::State& state) { measure(state, experiment); })
          ->Unit(benchmark::kMillisecond);
    }
    if (!covered)
      benchmark::RegisterBenchmark((measurement + "/" + d.name).c_str(), [](benchmark::State& state) {
        state.SkipWithError("no planar experiment of this shape");
      });
  }
}

const bool registered = [] {
  register_cases("fast_g", fast_g_per_term);
  register_cases("point_g", point_g_per_term);
  register_cases("accept_tests", accept_tests);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
