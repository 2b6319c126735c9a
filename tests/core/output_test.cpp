/*
 * Checks the text an output file receives and how the program ends when a file cannot be opened or
 * written. The tests work in a temporary directory, so relative names such as xvals land there.
 * The failure tests run as death tests, because the code under test exits the process with status
 * 1 after its message.
 */
#include "core/output.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/support/files.hpp"

namespace {

using test_support::read_file;
using test_support::TemporaryDirectory;
using test_support::WorkingDirectory;

TEST(OutputFile, BlockLayoutClosingsAndTrailer) {
  TemporaryDirectory dir;
  WorkingDirectory cwd(dir.path());
  {
    core::OutputFile file("xvals");
    const std::vector<double> values{1.5, -0.0, -1e-9, 1e20};
    file.block("xvals = c(", values, ")\n\n");
    file.block("b=c(", std::vector<double>{2.0, 0.0000005}, ")\n");
    file.text("hist(xvals)");
    file.close();
  }
  // Values are printed with six decimals and joined by a comma and a newline, with the closing
  // text right after the last one. -1e-9 rounds to zero but keeps its sign.
  EXPECT_EQ(read_file("xvals"),
            "xvals = c(1.500000,\n-0.000000,\n-0.000000,\n100000000000000000000.000000)\n\n"
            "b=c(2.000000,\n0.000000)\nhist(xvals)");
}

TEST(OutputFile, AnnouncesBeforeOpening) {
  TemporaryDirectory dir;
  WorkingDirectory cwd(dir.path());
  testing::internal::CaptureStdout();
  core::OutputFile file = core::announce_and_open("Writing gvals ...\n", "gvals");
  file.close();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Writing gvals ...\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "gvals"));
}

TEST(OutputFileDeathTest, OpenFailureNamesTheFileAndExitsOne) {
  TemporaryDirectory dir;
  WorkingDirectory cwd(dir.path());
  // A directory already holding the name makes opening it for writing fail.
  std::filesystem::create_directory("gvals");
  EXPECT_EXIT(core::OutputFile("gvals"), testing::ExitedWithCode(1),
              "^Unable to open output file 'gvals'\\.\n$");
}

TEST(OutputFileDeathTest, WriteFailureNamesTheFileAndExitsOne) {
  TemporaryDirectory dir;
  WorkingDirectory cwd(dir.path());
  // Opening /dev/full succeeds but writing to it fails for lack of space. Buffered text may meet
  // that error only at close(), so the statement includes the close.
  std::filesystem::create_symlink("/dev/full", "out");
  EXPECT_EXIT(
      {
        core::OutputFile file("out");
        file.text("alpha(0.000000) is 1.000000\n");
        file.close();
      },
      testing::ExitedWithCode(1), "^Unable to write output file 'out'\\.\n$");
}

TEST(Output, PercentOfACount) {
  EXPECT_EQ(core::percent(2345, 10000.0), 23.45);
  EXPECT_EQ(core::percent(23456, 100000.0), 2345600.0 / 100000.0);
}

}  // namespace
