// Small experiments of every program's kind, run by the fast entry point with one
// thread and with several, against the literal evaluation: the same console and the
// same bytes in every file but the timing lines of the report.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "plane_programs.hpp"
#include "programs/ex4-run4/definition.hpp"
#include "tests/support/files.hpp"
#include "tests/plane/literal.hpp"
#include "tests/plane/program_checks.hpp"
#include "tests/plane/small.hpp"

namespace {

using test_support::file_names;
using test_support::read_file;
using test_support::split_lines;
using test_support::TemporaryDirectory;
using test_support::WorkingDirectory;

using test_plane::small;

struct SmallRun {
  std::string name;
  sampler::Experiment<2> experiment;
  literal::Experiment literal;
  void (*fast)(const sampler::Experiment<2>&, std::uint32_t seed);
};

void PrintTo(const SmallRun& c, std::ostream* os) { *os << c.name; }

// Every planar program of programs/list.
std::vector<SmallRun> small_runs() {
  std::vector<SmallRun> runs;
  program_list::each_plane_program([&]<class Definition>(std::string_view name) {
    const sampler::Experiment<2> e = small(Definition::experiment);
    runs.push_back(SmallRun{test_support::test_name(std::string(name)), e, test_plane::literal_of<Definition>(e),
                            [](const sampler::Experiment<2>& experiment, std::uint32_t seed) {
                              sampler::run_program<Definition>(experiment, seed);
                            }});
  });
  return runs;
}

struct Outcome {
  std::string console;
  std::filesystem::path folder;
};

Outcome run_in(const std::filesystem::path& folder, const std::function<void()>& body) {
  WorkingDirectory cwd(folder);
  testing::internal::CaptureStdout();
  body();
  return Outcome{testing::internal::GetCapturedStdout(), folder};
}

void expect_same_results(const Outcome& expected, const Outcome& actual, const std::string& label) {
  SCOPED_TRACE(label);
  EXPECT_EQ(actual.console, expected.console);
  test_support::expect_same_files(actual.folder, expected.folder);
}

// The files, report lines and console order of a small run of this kind. Timing lines
// are left out of the byte comparisons, so their order and labels are checked here.
void expect_shape(const sampler::Experiment<2>& e, const Outcome& outcome) {
  const bool grid = e.curves == sampler::Curves::plotting_grid;
  const bool tabulated = e.sampling == sampler::SamplingScale::tabulated;
  std::set<std::string> expected_files{"xvals",  "xlist1", "xlist2", "xlist3",
                                       "xlist4", "xlist5", "out"};
  if (grid) expected_files.insert({"gvals", "sigvals"});
  EXPECT_EQ(file_names(outcome.folder), expected_files);
  const auto report = split_lines(read_file(outcome.folder / "out"));
  ASSERT_EQ(static_cast<int>(report.size()), tabulated ? 16 : 15) << "seven estimates, one line per phase";
  EXPECT_TRUE(report[0].starts_with("alpha(0.000000,0.000000) is about "));
  EXPECT_TRUE(report[6].starts_with("alpha(50.000000,50.000000) is about "));
  plane_checks::expect_timing_lines(report, tabulated);
  if (tabulated && !grid) {
    EXPECT_EQ(report[9], "it takes 0.000000 seconds to plot g and sigma");
  }
  const std::string& console = outcome.console;
  if (!tabulated) {
    EXPECT_EQ(console.find("computing g and sigma values"), std::string::npos);
    EXPECT_NE(console.find("\n\nWriting gvals ...\nWriting sigvals ...\nWriting xvals ...\n"),
              std::string::npos);
  } else if (grid) {
    EXPECT_NE(
        console.find("\n\ncomputing g and sigma values.... Writing gvals ...\nWriting sigvals ...\n"
                     "Writing xvals ...\n"),
        std::string::npos);
  } else {
    EXPECT_NE(console.find("\n\ncomputing g and sigma values.... Writing xvals ...\n"),
              std::string::npos);
  }
  EXPECT_TRUE(console.ends_with("Writing xlist vals ...\ntesting alpha ...\nDone.\n"));
  if (grid) {
    const std::size_t points = 20 * 20;  // (4 - (-6)) * 2 by (6 - (-4)) * 2
    EXPECT_EQ(split_lines(read_file(outcome.folder / "gvals")).size(), points);
  }
}

class SmallRuns : public testing::TestWithParam<SmallRun> {};

TEST_P(SmallRuns, FastRunEqualsLiteralEvaluationWithOneThreadAndWithSeveral) {
  const SmallRun& c = GetParam();
  constexpr std::uint32_t seed = 12345;
  TemporaryDirectory literal_dir, one_dir, several_dir;
  const Outcome literal = run_in(literal_dir.path(), [&] { literal::run(c.literal, seed); });
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  const Outcome one = run_in(one_dir.path(), [&] { c.fast(c.experiment, seed); });
  omp_set_num_threads(3);
  const Outcome several = run_in(several_dir.path(), [&] { c.fast(c.experiment, seed); });
  omp_set_num_threads(threads);

  expect_same_results(literal, one, "one thread");
  expect_same_results(literal, several, "three threads");

  // The shape of what each wrote, so that a fault shared by both evaluations shows too.
  for (const Outcome* outcome : {&literal, &one, &several}) expect_shape(c.experiment, *outcome);
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, SmallRuns, testing::ValuesIn(small_runs()),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace

namespace {

// ex4-run4 draws from the C library's srand48/drand48: its first proposal is the normal
// pair from the second to fifth values of the library's stream after srand48(seed).
TEST(LibraryUniforms, FirstProposalComesFromTheCLibraryStream) {
  static constexpr std::uint32_t seed = 4711;
  ::srand48(seed);
  (void)::drand48();
  auto normal = [] {
    const double R = -std::log(::drand48());
    const double theta = ::drand48() * 6.2831853072;
    return std::sqrt(R + R) * std::cos(theta);
  };
  const double y1 = normal() * 1.0 + 0.0;
  const double y2 = normal() * 1.0 + 0.0;
  char expected[128];
  std::snprintf(expected, sizeof expected, "Y=(%f,%f)", y1, y2);

  TemporaryDirectory dir;
  const int threads = omp_get_max_threads();
  omp_set_num_threads(2);
  const Outcome run = run_in(dir.path(), [] {
    sampler::run_program<ex4_run4::Definition>(small(ex4_run4::Definition::experiment), seed);
  });
  omp_set_num_threads(threads);
  const auto lines = split_lines(run.console);  // "", "Here we go!", "", the first progress line
  ASSERT_GE(lines.size(), 4u);
  EXPECT_TRUE(lines[3].starts_with("n=0,  X=(")) << lines[3];
  EXPECT_NE(lines[3].find(expected), std::string::npos) << lines[3] << " lacks " << expected;
}

}  // namespace
