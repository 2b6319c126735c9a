// Cost of one kernel term of the exact g, per kernel shape and dimension, beside its
// floor: the C-library calls that the term has to make, on the very arguments that g
// passes them, timed the same way. Everything runs on one thread.
//
//   build/bin/kernel-terms-bench                 (or tools/bench kernel-terms)
//
// Every record is a real adaptation run's (10000 entries, seed 12345) with the settings
// of a program of programs/list (the case named after it), or of an experiment of the
// same kind for a shape no program uses. Evaluation points: 200 points spread over the one-dimensional table,
// [-50, 50) in steps of 0.5, with nn = 9999; 121 points of the planar grid files, every
// 90th of each axis (-30, -24, ..., 24, then 30), with nn = 10000.
//
// Counters: per_term is seconds per record term (time / (points * nn)), printed with
// its SI prefix. The one-dimensional g evaluates K once per run of equal consecutive
// states (a rejected iteration repeats the state), so its floor makes the kernel's calls
// once per run too; floor_every_term makes them at every term, as the plain recursion
// does, and kernel_share is the number of kernel evaluations per record term.
// A shape whose term makes no library call (kernel2 with alpha2 = 1 and kernel3 and
// kernel4 in one dimension) has the recursion step itself as its floor: the multiply,
// multiply and add of val = K * weight + (1 - eta) * val, one dependent chain per point.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <memory>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/records.hpp"
#include "core/kernels.hpp"
#include "line/model.hpp"
#include "line_programs.hpp"
#include "plane_programs.hpp"
#include "programs/ex1-kernel1/definition.hpp"
#include "programs/ex4-kernel4-2/definition.hpp"
#include "programs/norm1d-kernel3-14/definition.hpp"

namespace {

constexpr std::uint32_t seed = 12345;

void per_term(benchmark::State& state, double terms) {
  state.counters["per_term"] =
      benchmark::Counter(terms, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The library calls of K at the argument u (a distance over bn), as the shape's
// description (core::describe) names them: pow(u, exponent), then exp (kernel1's
// argument -pow(u, alpha1) / alpha2).
struct KernelCalls {
  bool power = false;
  double exponent = 1.0;
  bool exponential = false;
  std::vector<double> pow_base;  // the first argument of each pow call
  std::vector<double> exp_argument;

  KernelCalls(core::KernelShape shape, const core::Settings& s) {
    const core::LibraryCalls calls = core::describe(shape).calls(s);
    power = calls.pow;
    exponent = calls.exponent;
    exponential = calls.exp;
  }

  bool any() const { return power || exponential; }

  void add(const core::Settings& s, double u) {
    const double abdif = std::fabs(u);
    if (power) pow_base.push_back(abdif);
    if (exponential) exp_argument.push_back(-core::power(abdif, s.alpha1) / s.alpha2);
  }
};

// The calls of a planar term: pow(d2, 0.5) for the distance, then those of K.
struct PlanarCalls {
  std::vector<double> squared_distance;
  KernelCalls kernel;
};

void time_calls(benchmark::State& state, const std::vector<double>& distance_pow, const KernelCalls& k,
                double terms) {
  const std::size_t count = distance_pow.empty() ? (k.power ? k.pow_base.size() : k.exp_argument.size())
                                                 : distance_pow.size();
  for (auto _ : state) {
    for (std::size_t t = 0; t < count; ++t) {
      if (!distance_pow.empty()) benchmark::DoNotOptimize(std::pow(distance_pow[t], 0.5));
      if (k.power) benchmark::DoNotOptimize(std::pow(k.pow_base[t], k.exponent));
      if (k.exponential) benchmark::DoNotOptimize(std::exp(k.exp_argument[t]));
    }
  }
  per_term(state, terms);
}

// val = K * weight + (1 - eta) * val over nn terms for every point, the kernel values
// given: the arithmetic that every term does whatever its kernel.
void time_recursion(benchmark::State& state, const core::StepTables& steps, int nn,
                    const std::vector<std::vector<double>>& kernel_values) {
  for (auto _ : state) {
    for (const std::vector<double>& k : kernel_values) {
      double val = 0.0;
      for (int ii = 0; ii < nn; ++ii) val = steps.step(val, ii, k[ii]);
      benchmark::DoNotOptimize(val);
    }
  }
  per_term(state, static_cast<double>(kernel_values.size()) * nn);
}

// ---------------------------------------------------------------- one dimension

std::vector<double> line_points() {
  std::vector<double> points;
  for (int i = 0; i < 200; ++i) points.push_back(i * 0.5 + -50.0);
  return points;
}

// The first record index of every run of equal consecutive states among the first nn.
template <int D>
std::vector<int> run_starts(const core::Record<D>& record, int nn) {
  std::vector<int> starts;
  for (int run = 0; run < record.runs_below(nn); ++run) starts.push_back(record.runs()[run].start);
  return starts;
}

// The shapes that have a case in each dimension.
std::vector<core::KernelShape> line_shapes, plane_shapes;

// The case's name: the shape's, then what sets the case apart.
std::string case_name(core::KernelShape shape, const std::string& variant) {
  return std::string(core::describe(shape).name) + (variant.empty() ? "" : "_" + variant);
}

// Model's K is the shape kernel at the settings of the experiment.
template <class Model>
void register_line(const std::string& variant, const sampler::Experiment<1>& experiment) {
  constexpr core::KernelShape kernel = *core::shape_of<Model::K>;
  line_shapes.push_back(kernel);
  const std::string shape = case_name(kernel, variant);
  struct Case {
    line::LearnedScale<Model> scale;
    std::vector<double> points = line_points();
    int nn;
    explicit Case(const sampler::Experiment<1>& e)
        : scale(bench::adapted_scale<line::Line<Model>>(e, seed)), nn(e.sizes.iterations - 1) {}
  };
  // The record is built when a benchmark of the shape first runs, then kept.
  auto built = std::make_shared<std::unique_ptr<Case>>();
  auto get = [built, experiment]() -> const Case& {
    if (!*built) *built = std::make_unique<Case>(experiment);
    return **built;
  };
  const auto name = [&](const char* what) { return std::string(what) + "/1d/" + shape; };

  benchmark::RegisterBenchmark(name("exact_g").c_str(), [get](benchmark::State& state) {
    const Case& c = get();
    for (auto _ : state)
      for (const double xx : c.points) benchmark::DoNotOptimize(c.scale.g(c.nn, xx));
    per_term(state, static_cast<double>(c.points.size()) * c.nn);
    state.counters["kernel_share"] =
        static_cast<double>(run_starts(c.scale.record(), c.nn).size()) / static_cast<double>(c.nn);
  });
  benchmark::RegisterBenchmark(name("exact_g_batch").c_str(), [get](benchmark::State& state) {
    const Case& c = get();
    std::vector<double> out(c.points.size());
    for (auto _ : state) {
      c.scale.g(c.nn, c.points, out);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    per_term(state, static_cast<double>(c.points.size()) * c.nn);
  });
  if (KernelCalls(kernel, experiment.settings).any()) {
    // The calls at every record term, as the plain recursion makes them.
    benchmark::RegisterBenchmark(name("floor_every_term").c_str(), [get, kernel](benchmark::State& state) {
      const Case& c = get();
      const core::Settings& s = c.scale.settings();
      KernelCalls calls(kernel, s);
      for (const double xx : c.points)
        for (int ii = 0; ii < c.nn; ++ii) calls.add(s, std::fabs(xx - c.scale.record().x()[ii]) / s.bn);
      time_calls(state, {}, calls, static_cast<double>(c.points.size()) * c.nn);
    });
  }
  benchmark::RegisterBenchmark(name("floor").c_str(), [get](benchmark::State& state) {
    const Case& c = get();
    const core::Settings& s = c.scale.settings();
    KernelCalls calls(kernel, s);
    if (calls.any()) {
      const std::vector<int> starts = run_starts(c.scale.record(), c.nn);
      for (const double xx : c.points)
        for (const int start : starts) calls.add(s, std::fabs(xx - c.scale.record().x()[start]) / s.bn);
      time_calls(state, {}, calls, static_cast<double>(c.points.size()) * c.nn);
    } else {
      std::vector<std::vector<double>> values;
      for (const double xx : c.points) {
        std::vector<double> k(c.nn);
        for (int ii = 0; ii < c.nn; ++ii) k[ii] = Model::K(s, std::fabs(xx - c.scale.record().x()[ii]) / s.bn);
        values.push_back(std::move(k));
      }
      core::StepTables steps(
          c.scale.record().length(), [&](int ii) { return c.scale.steps().eta(ii); }, s.bn);
      for (int ii = 0; ii < c.nn; ++ii) steps.set_sign(ii, c.scale.record().addsign()[ii]);
      time_recursion(state, steps, c.nn, values);
    }
  });
}

// ---------------------------------------------------------------- two dimensions

std::vector<double> planar_axis_sample() {
  std::vector<double> sample;
  for (int k = 0; k <= 10; ++k) sample.push_back(k < 10 ? (-450 + 90 * k) / 15.0 : 30.0);
  return sample;
}

template <class Definition>
void register_plane(const std::string& variant) {
  constexpr core::Kernel K = Definition::Model::kernel;
  using Model = plane::LearnedScale<K>;
  const sampler::Experiment<2>& E = Definition::experiment;
  plane_shapes.push_back(*core::shape_of<K>);
  const std::string shape = case_name(*core::shape_of<K>, variant);
  struct Case {
    Model model = bench::adapted_scale<Definition>(seed);
    std::vector<double> axis = planar_axis_sample();
    int nn = Definition::experiment.sizes.iterations;
  };
  auto built = std::make_shared<std::unique_ptr<Case>>();
  auto get = [built]() -> const Case& {
    if (!*built) *built = std::make_unique<Case>();
    return **built;
  };
  const auto name = [&](const char* what) { return std::string(what) + "/2d/" + shape; };
  const auto terms = [](const Case& c) { return static_cast<double>(c.axis.size() * c.axis.size()) * c.nn; };

  benchmark::RegisterBenchmark(name("exact_g").c_str(), [get, terms](benchmark::State& state) {
    const Case& c = get();
    for (auto _ : state)
      for (const double a : c.axis)
        for (const double b : c.axis) benchmark::DoNotOptimize(c.model.g(c.nn, a, b));
    per_term(state, terms(c));
  });
  benchmark::RegisterBenchmark(name("floor").c_str(), [get, terms, &E](benchmark::State& state) {
    const Case& c = get();
    const core::Settings& s = E.settings;
    const plane::Record& record = c.model.record();
    std::vector<double> squared_distance;
    KernelCalls calls(*core::shape_of<Definition::Model::kernel>, s);
    for (const double a : c.axis)
      for (const double b : c.axis)
        for (int ii = 0; ii < c.nn; ++ii) {
          const double d2 = core::sq(b - record.x(1)[ii]) + core::sq(a - record.x(0)[ii]);
          squared_distance.push_back(d2);
          calls.add(s, std::pow(d2, 0.5) / s.bn);
        }
    time_calls(state, squared_distance, calls, terms(c));
  });
}

// kernel3 in the plane, where no program uses it: ex4-kernel4-2's experiment (width 5,
// height 0.5) with the signed step.
// ex4-kernel4-2 with the signed step kernel in place of the ring.
struct PlanarKernel3 {
  using Model = plane::Plane<core::kernel3>;
  static inline const sampler::Experiment<2> experiment = ex4_kernel4_2::Definition::experiment;
};

// A shape of the description without a case in a dimension is reported, not left out.
void register_missing(const char* dimension, const std::vector<core::KernelShape>& covered) {
  for (const core::KernelDescription& d : core::kernel_shapes)
    if (std::find(covered.begin(), covered.end(), d.shape) == covered.end())
      benchmark::RegisterBenchmark((std::string("exact_g/") + dimension + "/" + d.name).c_str(),
                                   [](benchmark::State& state) { state.SkipWithError("no case of this shape"); });
}

const bool registered = [] {
  // One dimension: every line program of programs/list, named after it; then the shapes
  // no program uses there, with ex1-kernel1's settings (kernel1 with alpha1 = 0.5, kernel2
  // with alpha1 = alpha2 = 1) or norm1d-kernel3-14's (kernel4 with width 5).
  program_list::each_line_program([]<class Definition>(std::string_view name) {
    register_line<typename Definition::Target>(std::string(name), Definition::experiment);
  });
  using Ex1 = ex1_kernel1::Definition;
  using Norm1d = norm1d_kernel3_14::Definition;
  sampler::Experiment<1> stretched = Ex1::experiment;
  stretched.settings.alpha1 = 0.5;
  register_line<line::NormalTarget<core::kernel1>>("alpha1_0.5", stretched);
  register_line<line::NormalTarget<core::kernel2>>("", Ex1::experiment);
  register_line<line::NormalTarget<core::kernel4>>("", Norm1d::experiment);
  register_missing("1d", line_shapes);

  // Two dimensions: every planar program of programs/list, and kernel3 with ex4-kernel4-2's
  // settings.
  program_list::each_plane_program(
      []<class Definition>(std::string_view name) { register_plane<Definition>(std::string(name)); });
  register_plane<PlanarKernel3>("");
  register_missing("2d", plane_shapes);
  return true;
}();

}  // namespace

int main(int argc, char** argv) {
  omp_set_num_threads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
