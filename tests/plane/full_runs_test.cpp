// Full-size fixed-seed runs of every two-dimensional program (minutes each): the
// files, value counts and report shape, and the same bytes with one thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/process.hpp"
#include "tests/plane/program_checks.hpp"

namespace {

using test_support::run_program;
using test_support::TemporaryDirectory;

using plane_checks::ListedProgram;

class FullRuns : public testing::TestWithParam<ListedProgram> {};

TEST_P(FullRuns, FixedSeedRunHasItsFilesAndTheSameBytesWithOneThread) {
  const ListedProgram& c = GetParam();
  TemporaryDirectory threads, one;  // two threads, as on the machine the programs are sized for
  const auto result =
      run_program(c.name, {"--seed", "12345"}, threads.path(), {"OMP_NUM_THREADS=2"});
  plane_checks::expect_full_run_shape(result, threads.path(), c.shape);
  const auto single =
      run_program(c.name, {"--seed", "12345"}, one.path(), {"OMP_NUM_THREADS=1"});
  plane_checks::expect_same_results(result, threads.path(), single, one.path());
}

INSTANTIATE_TEST_SUITE_P(Programs, FullRuns, testing::ValuesIn(plane_checks::planar_programs()),
                         [](const auto& param_info) { return test_support::test_name(param_info.param.name); });

}  // namespace
