// The certified fast path inside whole runs (grid values and accept tests): small
// experiments of every planar kind, run with the fast path, with every bound inflated so
// that everything falls back, and exactly, for several seeds, give the same console and
// the same bytes in every file; and the fallback's plain evaluation, the model's own g
// with the terms known to be zero skipped, is the model's g bit for bit.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "plane_programs.hpp"
#include "tests/support/files.hpp"
#include "tests/support/planar_record.hpp"
#include "sampler/program.hpp"
#include "plane/certified/certified_grid.hpp"

namespace {

using test_support::expect_same_files;
using test_support::file_names;
using test_support::TemporaryDirectory;

// A record long enough for real bounds, a grid of 3 points per unit over [-10, 10)
// on both axes (3600 points, most of them outside the record's cloud) and short chains.
sampler::Experiment<2> sized(sampler::Experiment<2> experiment) {
  experiment.sizes = {.iterations = 600, .chains = 5, .chain_length = 500, .trials = 200};
  if (experiment.sampling == sampler::SamplingScale::tabulated)
    experiment.table = {.origin = -2.0, .spacing = 0.1, .cells = 40};
  experiment.window = {.graphsp = 3, .graphleft = -10, .graphright = 10, .graphbottom = -10, .graphtop = 10};
  return experiment;
}

struct Program {
  std::string name;
  bool grid_files;
  sampler::DecisionCounts (*run)(std::uint32_t seed, sampler::Options options);
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

// Every planar program of programs/list.
std::vector<Program> programs() {
  std::vector<Program> all;
  program_list::each_plane_program([&]<class Definition>(std::string_view name) {
    all.push_back(Program{test_support::test_name(std::string(name)),
                          Definition::experiment.curves == sampler::Curves::plotting_grid,
                          [](std::uint32_t seed, sampler::Options options) {
                            static const sampler::Experiment<2> e = sized(Definition::experiment);
                            auto generator = sampler::Defaults<Definition>::generator();
                            core::seedrand(generator, seed);
                            sampler::Run<typename Definition::Model, decltype(generator)> run(e, generator, options);
                            sampler::run_all(run, sampler::Defaults<Definition>::clock());
                            return run.decisions();
                          }});
  });
  return all;
}

struct Outcome {
  std::string console;
  sampler::DecisionCounts decisions;
};

Outcome run_in(const std::filesystem::path& folder, const Program& p, std::uint32_t seed,
               sampler::Options options) {
  test_support::WorkingDirectory cwd(folder);
  testing::internal::CaptureStdout();
  const sampler::DecisionCounts decisions = p.run(seed, options);
  return {testing::internal::GetCapturedStdout(), decisions};
}

class CertifiedRuns : public testing::TestWithParam<Program> {};

TEST_P(CertifiedRuns, SameBytesWithTheFastPathTheFallbackAndTheExactPath) {
  // One thread: the values do not depend on the count (the small-run tests show that),
  // and a team's barriers at every live-scale evaluation would only slow this down on a
  // busy machine.
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  for (const std::uint32_t seed : {1u, 777u, 424242u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TemporaryDirectory fast_dir, fallback_dir, exact_dir;
    const Outcome fast = run_in(fast_dir.path(), GetParam(), seed, {});
    const Outcome fallback =
        run_in(fallback_dir.path(), GetParam(), seed, {.bound_factor = INFINITY});
    const Outcome exact =
        run_in(exact_dir.path(), GetParam(), seed, {.evaluation = certified::Evaluation::exact});
    EXPECT_EQ(fast.console, exact.console);
    EXPECT_EQ(fallback.console, exact.console);
    expect_same_files(fast_dir.path(), exact_dir.path());
    expect_same_files(fallback_dir.path(), exact_dir.path());
    EXPECT_EQ(file_names(exact_dir.path()).contains("gvals"), GetParam().grid_files);

    // The chains start far out and the estimates test far points, so every kind makes
    // accept tests at the live scale. Nearly all are settled by the fast value; with an
    // infinite bound only those whose every term is zero on both sides are; the exact
    // path settles none.
    const std::int64_t tests = fast.decisions.fast + fast.decisions.exact;
    EXPECT_GT(tests, 100);
    EXPECT_GT(fast.decisions.fast, tests * 9 / 10);
    EXPECT_EQ(fallback.decisions.fast + fallback.decisions.exact, tests);
    EXPECT_GT(fallback.decisions.exact, 0);
    EXPECT_EQ(exact.decisions.fast, 0);
  }
  omp_set_num_threads(threads);
}

INSTANTIATE_TEST_SUITE_P(PlanarPrograms, CertifiedRuns, testing::ValuesIn(programs()),
                         [](const auto& param_info) { return param_info.param.name; });

// A point that falls back takes the model's g with the terms that ZeroTerms names
// skipped (their plain value is +0): the same double as the model's full g, at points
// where none, some and all of the record's terms are skipped, alone and side by side
// with seven other points.
struct SkippedTermsCase {
  std::string name;
  test_support::PlanarExperiment experiment;
  plane::ZeroTerms zero;
  double a, b;
};

void PrintTo(const SkippedTermsCase& c, std::ostream* os) { *os << c.name; }

class SkippedTerms : public testing::TestWithParam<SkippedTermsCase> {};

TEST_P(SkippedTerms, LeaveTheModelsG) {
  const SkippedTermsCase& c = GetParam();
  const test_support::PlanarModel model(c.experiment, test_support::synthetic_planar_record(2000, 5, 1.7));
  const double full = model.g(2000, c.a, c.b);
  double alone = 0.0;
  model.plain_g(2000)(std::span(&c.a, 1), std::span(&c.b, 1), &c.zero, std::span(&alone, 1));
  EXPECT_EQ(std::memcmp(&full, &alone, sizeof full), 0) << full << " " << alone;
  // Among points near and far (the point itself fourth).
  const std::vector<double> a{0.0, c.a + 1.0, -40.0, c.a, 3.0, c.a, 60.0, -2.5};
  const std::vector<double> b{0.0, c.b, 25.0, c.b, -1.0, c.b - 0.5, 60.0, 1.5};
  std::vector<double> side_by_side(a.size());
  model.plain_g(2000)(a, b, &c.zero, side_by_side);
  for (std::size_t p = 0; p < a.size(); ++p) {
    const double expected = model.g(2000, a[p], b[p]);
    EXPECT_EQ(std::memcmp(&expected, &side_by_side[p], sizeof expected), 0) << p << ": " << expected;
  }
}

const test_support::PlanarExperiment& experiment_named(const std::string& name) {
  static const std::vector<test_support::PlanarExperiment> all = test_support::planar_experiments();
  for (const test_support::PlanarExperiment& e : all)
    if (e.name == name) return e;
  throw std::invalid_argument(name);
}

using Exponent = plane::ZeroTerms::Exponent;
const plane::ZeroTerms root_one{.exponent = Exponent::root_one, .q_factor = -1.0};
const plane::ZeroTerms square{.exponent = Exponent::square, .q_factor = -1.0};
const plane::ZeroTerms root_half{.exponent = Exponent::root_half, .inverse_bn = 1.0, .inverse_alpha2 = -1.0};

// The record's states lie within about 8 of the origin: exp(-d) is masked beyond d =
// 747, exp(-d^2) beyond 27.3, exp(-sqrt(d)) beyond 558009.
INSTANTIATE_TEST_SUITE_P(
    Kernel1, SkippedTerms,
    testing::Values(
        SkippedTermsCase{"exp_none_skipped", experiment_named("ex4_c1_kernel1"), root_one, 3.0, -2.0},
        SkippedTermsCase{"exp_some_skipped", experiment_named("ex4_c1_kernel1"), root_one, 745.0, 0.0},
        SkippedTermsCase{"exp_all_skipped", experiment_named("ex4_c1_kernel1"), root_one, 900.0, -20.0},
        SkippedTermsCase{"square_none_skipped", experiment_named("ex4_run4_kernel1_square"), square, 1.0, 2.0},
        SkippedTermsCase{"square_some_skipped", experiment_named("ex4_run4_kernel1_square"), square, 27.0, 3.0},
        SkippedTermsCase{"square_all_skipped", experiment_named("ex4_run4_kernel1_square"), square, 30.0, 30.0},
        SkippedTermsCase{"root_none_skipped", experiment_named("ex4_c3_kernel1_root"), root_half, 30.0, -30.0},
        SkippedTermsCase{"root_some_skipped", experiment_named("ex4_c3_kernel1_root"), root_half, 558005.0, 0.0},
        SkippedTermsCase{"root_all_skipped", experiment_named("ex4_c3_kernel1_root"), root_half, 6e5, 1e3}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
