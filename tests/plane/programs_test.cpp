// Runs of the built two-dimensional programs that take seconds: the programs without
// grid files in full, and the open failures of every shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/process.hpp"
#include "tests/plane/program_checks.hpp"

namespace {

using test_support::file_names;
using test_support::run_program;
using test_support::TemporaryDirectory;

// The thread count of the machine the programs are sized for. Evaluations share out the
// terms of one scale, so more threads than free cores slows a loaded machine right down.
const std::string two_threads = "OMP_NUM_THREADS=2";

using plane_checks::ListedProgram;

// The planar programs of programs/list that write no grid files.
std::vector<ListedProgram> without_grid_files() {
  std::vector<ListedProgram> programs;
  for (const ListedProgram& p : plane_checks::planar_programs())
    if (!p.shape.grid_files) programs.push_back(p);
  return programs;
}

class WithoutGridFiles : public testing::TestWithParam<ListedProgram> {};

TEST_P(WithoutGridFiles, FixedSeedRunHasSevenFilesAndTheSameBytesWithOneThread) {
  TemporaryDirectory two, one;
  const auto result = run_program(GetParam().name, {"--seed", "12345"}, two.path(), {two_threads});
  plane_checks::expect_full_run_shape(result, two.path(), GetParam().shape);
  const auto single =
      run_program(GetParam().name, {"--seed", "12345"}, one.path(), {"OMP_NUM_THREADS=1"});
  plane_checks::expect_same_results(result, two.path(), single, one.path());
}

INSTANTIATE_TEST_SUITE_P(Programs, WithoutGridFiles,
                         testing::ValuesIn(without_grid_files()),
                         [](const auto& param_info) { return test_support::test_name(param_info.param.name); });

struct OpenFailure {
  std::string program;
  std::string file;          // the first file the program writes
  std::string last_console;  // what the console shows last before the failure
};

void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.program; }

class OpenFailures : public testing::TestWithParam<OpenFailure> {};

// In a folder it cannot write, a program prints everything up to the first file's
// message, names that file on standard error and exits 1, leaving no file behind.
TEST_P(OpenFailures, FirstFileFailsAfterTheConsoleOfTheEarlierPhases) {
  const OpenFailure& c = GetParam();
  TemporaryDirectory dir;  // owned by root with mode 0700: nobody cannot write there
  const auto result =
      test_support::run_process(test_support::program_path(c.program), {"--seed", "12345"},
                                {.working_directory = dir.path(),
                                 .environment = {two_threads},
                                 .as_unprivileged_user = true});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "Unable to open output file '" + c.file + "'.\n");
  EXPECT_TRUE(result.standard_output.ends_with(c.last_console)) << result.standard_output;
  EXPECT_NE(result.standard_output.find("n=9900,"), std::string::npos);
  EXPECT_TRUE(file_names(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, OpenFailures,
    testing::Values(OpenFailure{"ex4-kernel2-c2", "gvals",
                                "\n\ncomputing g and sigma values.... Writing gvals ...\n"},
                    OpenFailure{"ex4-kernel4-2", "xvals",
                                "\n\ncomputing g and sigma values.... Writing xvals ...\n"},
                    OpenFailure{"ex4-base", "gvals", "\n\nWriting gvals ...\n"}),
    [](const auto& param_info) { return test_support::test_name(param_info.param.program); });

}  // namespace
