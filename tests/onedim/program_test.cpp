// Whole runs of the built programs that take seconds: the shape of a fixed-seed run,
// its repetition, and the failure paths of the result files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "tests/onedim/program_shape.hpp"
#include "tests/support/files.hpp"
#include "tests/support/process.hpp"

namespace {

using test_onedim::ProgramShape;
using test_support::file_names;
using test_support::read_file;
using test_support::run_program;
using test_support::TemporaryDirectory;

// Runs the built programs as separate processes and judges them by exit status, console and files.
// The two ProgramShape constants describe a complete run, and expect_shape_and_repeatable checks
// them with a fixed seed. Each ResultFiles test spoils one output target beforehand: the whole
// folder, a file in the middle, or the report at the end. These tests depend on the order in which
// norm1d-kernel3-14 writes its files, with gvals, sigvals and xvals first and out after xlist5.
const ProgramShape norm1d{
    .program = "norm1d-kernel3-14",
    .files = {"gvals", "sigvals", "xvals", "xlist1", "xlist2", "xlist3", "xlist4", "xlist5", "out"},
    .progress_with_model_values = true,
    .curves_on_plotting_grid = false,
    .chain_length = 100000,
    .chain_headers = 5,
    .report_points = {"0.000000", "2.000000", "5.000000", "10.000000", "20.000000", "50.000000", "100.000000",
                      "150.000000"},
    .curve_activity = "compute g and sigma"};

// Differs from norm1d in having no xvals, in drawing its curves on the plotting grid and in chains
// a tenth as long, 10000 against 100000.
const ProgramShape ex2{.program = "ex2-change3",
                       .files = {"gvals", "sigvals", "xlist1", "xlist2", "xlist3", "xlist4", "xlist5", "out"},
                       .progress_with_model_values = false,
                       .curves_on_plotting_grid = true,
                       .chain_length = 10000,
                       .chain_headers = 5,
                       .report_points = {"5.000000", "8.000000", "10.000000", "20.000000", "50.000000", "70.000000"},
                       .curve_activity = "plot g and sigma"};

class FixedSeedRun : public testing::TestWithParam<ProgramShape> {};

TEST_P(FixedSeedRun, HasTheShapeAndRepeatsByteForByte) {
  test_onedim::expect_shape_and_repeatable(GetParam(), "12345");
}

INSTANTIATE_TEST_SUITE_P(Programs, FixedSeedRun, testing::Values(norm1d, ex2),
                         [](const auto& param_info) {
                           // Test names may not contain hyphens, so ex2-change3 becomes
                           // ex2_change3.
                           std::string name = param_info.param.program;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(ResultFiles, AnUnwritableFolderStopsAtTheFirstFile) {
  TemporaryDirectory dir;
  // Everyone may enter and list the folder but nobody may write, so creating the first file
  // already fails.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
  // As root every write succeeds, so the program runs as an unprivileged user.
  const auto result = test_support::run_process(
      test_support::program_path("norm1d-kernel3-14"), {"--seed", "12345"},
      {.working_directory = dir.path(), .environment = {}, .as_unprivileged_user = true});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "Unable to open output file 'gvals'.\n");
  EXPECT_TRUE(result.standard_output.ends_with("\n\nWriting gvals ...\n")) << "all console output before it";
  EXPECT_TRUE(file_names(dir.path()).empty());
}

TEST(ResultFiles, ANameTakenByAFolderStopsThereAndKeepsTheEarlierFiles) {
  TemporaryDirectory dir;
  // A folder cannot be opened as an output file, so this blocks xvals alone; gvals and sigvals,
  // written before it, still succeed.
  std::filesystem::create_directory(dir.path() / "xvals");
  const auto result = run_program("norm1d-kernel3-14", {"--seed", "12345"}, dir.path());
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "Unable to open output file 'xvals'.\n");
  EXPECT_TRUE(result.standard_output.ends_with("Writing xvals ...\n"));
  // The xvals listed here is the folder made above. No later file, such as xlist1 or out, may have
  // been created.
  EXPECT_EQ(file_names(dir.path()), (std::set<std::string>{"gvals", "sigvals", "xvals"}));
  EXPECT_TRUE(read_file(dir.path() / "sigvals").ends_with(")\n\n")) << "files before stay complete";
}

TEST(ResultFiles, AFailedWriteOfTheReportIsAFailure) {
  TemporaryDirectory dir;
  // On Linux /dev/full can be opened but fails every write for lack of space, so this reaches the
  // write error and not the open error. With buffered output the failure may show only at a flush
  // or close, which the program must therefore check too.
  std::filesystem::create_symlink("/dev/full", dir.path() / "out");
  const auto result = run_program("norm1d-kernel3-14", {"--seed", "12345"}, dir.path());
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "Unable to write output file 'out'.\n");
  // The closing message must not appear once the report is lost.
  EXPECT_FALSE(result.standard_output.ends_with("Done.\n"));
  EXPECT_TRUE(read_file(dir.path() / "xlist5").ends_with(")\n\n"));
}

}  // namespace
