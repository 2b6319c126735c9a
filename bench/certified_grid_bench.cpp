// Cost of the certified fast g per kernel term, on one thread, for every planar kernel,
// beside the floor of the vector unit for the operations a term needs, with the share
// of terms formed and of grid points that fall back to the plain evaluation.
//
//   build/bin/certified-grid-bench              (or tools/bench grid)
//
// Each case builds a record of the real length (10000 entries, shaped like a planar
// adaptation run's) and times the fast lanes over four rows of the real 900 x 900 grid
// (a = -30, -10, 0 and 15: 3600 points). Outside the timed loop it forms the printable
// values of all 810000 grid points on all threads and reports the share of kernel terms
// the fast side formed (less than all where terms are left out because they cannot
// matter) and the share of points that fell back.
// floor times, on the same points and the same record layout (one entry broadcast to
// eight points in two vectors), only what every term needs: the squared distance, the
// kernel as the fast side forms it and one fused multiply-add into the sum, with no
// recursion, no bound and no term left out. The table at the end gives, per kernel, the
// cost per term of the whole sum (terms left out count as terms), the floor per term and
// their ratio; a ratio below 1 is the work left out.
// point_g times the single-point evaluation of the accept tests, and accept_tests whole
// tests with the share that the fast value leaves to the plain g.
// The cost per term is taken from the processor time of the timing thread, so that it
// stays meaningful on a machine shared with other work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "certified/decision.hpp"
#include "core/kernels.hpp"
#include "core/rand48.hpp"

#include "tests/support/planar_record.hpp"
#include "certified/avx2.hpp"
#include "plane/certified/certified_grid.hpp"
#include "plane/certified/fast_plan.hpp"
#include "plane/certified/fast_points.hpp"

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

// The timed points: four rows of the grid files' grid.
struct TimedPoints {
  std::vector<double> axis = test_support::grid_axis(-30, 30, 15);
  std::vector<double> a, b;
  TimedPoints() {
    for (const double row : {-30.0, -10.0, 0.0, 15.0})
      for (const double column : axis) {
        a.push_back(row);
        b.push_back(column);
      }
  }
};

void fast_g_per_term(benchmark::State& state, const test_support::PlanarExperiment& experiment) {
  const Record r(experiment);
  const plane::GridModel& model = r.model;
  const plane::RecordView& view = r.view;
  if (!plane::fast_path_available(model)) {
    state.SkipWithError("no fast path on this processor");
    return;
  }

  const TimedPoints points;
  const std::vector<double>& axis = points.axis;
  const std::vector<double>& a = points.a;
  const std::vector<double>& b = points.b;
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
  state.counters["formed_percent"] =
      100.0 * static_cast<double>(counts.terms) / (static_cast<double>(counts.points) * record_length);
}

// The floor's lanes: for eight points, sq(b - x1) + sq(a - x0), K as the fast side forms
// it, and k * w added into the lane's sum, over every record entry.
template <plane::fast::Variant V, bool Masked>
CERTIFIED_AVX2 double floor_batch(const plane::fast::Plan& plan, const double* a, const double* b) {
  const __m256d a0 = _mm256_loadu_pd(a), a1 = _mm256_loadu_pd(a + 4);
  const __m256d b0 = _mm256_loadu_pd(b), b1 = _mm256_loadu_pd(b + 4);
  __m256d sum0 = _mm256_setzero_pd(), sum1 = _mm256_setzero_pd(), flag = _mm256_setzero_pd();
  for (int ii = 0; ii < plan.nn; ++ii) {
    const __m256d x0 = _mm256_broadcast_sd(&plan.x0[ii]), x1 = _mm256_broadcast_sd(&plan.x1[ii]);
    const __m256d w = _mm256_broadcast_sd(&plan.w[ii]);
    const __m256d db0 = _mm256_sub_pd(b0, x1), da0 = _mm256_sub_pd(a0, x0);
    const __m256d db1 = _mm256_sub_pd(b1, x1), da1 = _mm256_sub_pd(a1, x0);
    const __m256d d20 = _mm256_add_pd(_mm256_mul_pd(db0, db0), _mm256_mul_pd(da0, da0));
    const __m256d d21 = _mm256_add_pd(_mm256_mul_pd(db1, db1), _mm256_mul_pd(da1, da1));
    sum0 = _mm256_fmadd_pd(plane::fast::kernel_lanes<V, Masked>(plan, d20, flag), w, sum0);
    sum1 = _mm256_fmadd_pd(plane::fast::kernel_lanes<V, Masked>(plan, d21, flag), w, sum1);
  }
  alignas(32) double out[4];
  _mm256_store_pd(out, _mm256_add_pd(_mm256_add_pd(sum0, sum1), flag));
  return (out[0] + out[1]) + (out[2] + out[3]);
}

void floor_per_term(benchmark::State& state, const test_support::PlanarExperiment& experiment) {
  const Record r(experiment);
  if (!plane::fast_path_available(r.model)) {
    state.SkipWithError("no fast path on this processor");
    return;
  }
  const TimedPoints points;
  const plane::fast::Box box{-30, 30, -30, 30};
  const std::optional<plane::fast::Plan> plan = plane::fast::make_plan(r.model, r.view, record_length, &box);
  if (!plan) {
    state.SkipWithError("no plan for this record");
    return;
  }
  using Batch = double (*)(const plane::fast::Plan&, const double*, const double*);
  const Batch batch = plane::fast::instance_for(
      *plan, [](auto i) -> Batch { return floor_batch<decltype(i)::variant, decltype(i)::masked>; });
  for (auto _ : state)
    for (std::size_t start = 0; start + plane::fast::lanes <= points.a.size(); start += plane::fast::lanes)
      benchmark::DoNotOptimize(batch(*plan, &points.a[start], &points.b[start]));
  const double terms = static_cast<double>(points.a.size()) * record_length;
  state.counters["per_term"] = benchmark::Counter(
      terms, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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
  register_cases("floor", floor_per_term);
  register_cases("point_g", point_g_per_term);
  register_cases("accept_tests", accept_tests);
  return true;
}();

// The console's report, then the table of the grid's cost beside its floor.
class GridTable : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const std::size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      const std::string kernel = name.substr(slash + 1);
      if (!rows_.contains(kernel)) order_.push_back(kernel);
      Row& row = rows_[kernel];
      const auto counter = [&run](const char* key) {
        const auto found = run.counters.find(key);
        return found == run.counters.end() ? NAN : found->second.value;
      };
      if (name.starts_with("fast_g/")) {
        row.cost = counter("per_term") * 1e9;
        row.formed = counter("formed_percent");
        row.fallback = counter("fallback_percent");
      } else if (name.starts_with("floor/")) {
        row.floor = counter("per_term") * 1e9;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-26s %14s %15s %7s %15s %12s\n", "kernel", "cost ns/term", "floor ns/term", "ratio",
                "terms formed %", "fallback %");
    for (const std::string& kernel : order_)
      if (const Row& row = rows_[kernel]; !std::isnan(row.cost) || !std::isnan(row.floor))
        std::printf("%-26s %14.3f %15.3f %7.2f %15.2f %12.4f\n", kernel.c_str(), row.cost, row.floor,
                    row.cost / row.floor, row.formed, row.fallback);
  }

 private:
  struct Row {
    double cost = NAN, floor = NAN, formed = NAN, fallback = NAN;
  };
  std::map<std::string, Row> rows_;
  std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  GridTable table;
  benchmark::RunSpecifiedBenchmarks(&table);
  benchmark::Shutdown();
  return 0;
}
