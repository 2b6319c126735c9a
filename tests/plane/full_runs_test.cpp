// Full-size fixed-seed runs of the eight two-dimensional programs (minutes each): the
// files, value counts and report shape, and the same bytes with one thread.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/files.hpp"
#include "tests/support/process.hpp"
#include "tests/plane/program_checks.hpp"

namespace {

using test_support::run_program;
using test_support::TemporaryDirectory;
using plane_checks::ProgramShape;

struct FullRun {
  std::string program;
  ProgramShape shape;
};

void PrintTo(const FullRun& c, std::ostream* os) { *os << c.program; }

class FullRuns : public testing::TestWithParam<FullRun> {};

TEST_P(FullRuns, FixedSeedRunHasItsFilesAndTheSameBytesWithOneThread) {
  const FullRun& c = GetParam();
  TemporaryDirectory threads, one;  // two threads, as on the machine the programs are sized for
  const auto result =
      run_program(c.program, {"--seed", "12345"}, threads.path(), {"OMP_NUM_THREADS=2"});
  plane_checks::expect_full_run_shape(result, threads.path(), c.shape);
  const auto single =
      run_program(c.program, {"--seed", "12345"}, one.path(), {"OMP_NUM_THREADS=1"});
  plane_checks::expect_same_results(result, threads.path(), single, one.path());
}

constexpr ProgramShape with_grid{.tabulated = true, .grid_files = true};
constexpr ProgramShape without_grid{.tabulated = true, .grid_files = false};
constexpr ProgramShape live{.tabulated = false, .grid_files = true};

INSTANTIATE_TEST_SUITE_P(Programs, FullRuns,
                         testing::Values(FullRun{"ex4-kernel2-c2", with_grid},
                                         FullRun{"ex4-c3", with_grid}, FullRun{"ex4-c1", with_grid},
                                         FullRun{"ex4-kernel2-1", with_grid},
                                         FullRun{"ex4-kernel4-2", without_grid},
                                         FullRun{"ex4-kernel2-c3", without_grid},
                                         FullRun{"ex4-base", live}, FullRun{"ex4-run4", with_grid}),
                         [](const auto& param_info) { return test_support::test_name(param_info.param.program); });

}  // namespace
