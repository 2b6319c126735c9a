// Full-size runs of programs that write grid files, with the certified fast path and
// with --exact: every file, all 810000 grid values of gvals and sigvals included, holds
// the same bytes, and the console is the same. Minutes on a small machine (the --exact
// run evaluates every grid point by the plain loop).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/files.hpp"
#include "tests/support/process.hpp"

namespace {

using test_support::file_names;
using test_support::read_file;
using test_support::run_program;
using test_support::split_lines;
using test_support::TemporaryDirectory;
using test_support::without_timing_lines;

class CertifiedFullRuns : public testing::TestWithParam<std::string> {};

TEST_P(CertifiedFullRuns, SameBytesWithTheSwitchOnAndOff) {
  const std::string& program = GetParam();
  TemporaryDirectory fast_dir, exact_dir;
  const auto fast = run_program(program, {"--seed", "12345"}, fast_dir.path());
  const auto exact = run_program(program, {"--seed", "12345", "--exact"}, exact_dir.path());
  ASSERT_EQ(fast.exit_status, 0) << fast.standard_error;
  ASSERT_EQ(exact.exit_status, 0) << exact.standard_error;
  EXPECT_EQ(fast.standard_output, exact.standard_output);
  const std::set<std::string> names = file_names(exact_dir.path());
  ASSERT_EQ(file_names(fast_dir.path()), names);
  ASSERT_TRUE(names.contains("gvals") && names.contains("sigvals"));
  EXPECT_EQ(split_lines(read_file(exact_dir.path() / "gvals")).size(), 810000u);
  for (const std::string& name : names) {
    const std::string want = read_file(exact_dir.path() / name);
    const std::string got = read_file(fast_dir.path() / name);
    if (name == "out")
      EXPECT_EQ(without_timing_lines(got), without_timing_lines(want));
    else
      EXPECT_TRUE(got == want) << name << " differs";
  }
}

// The three exponents of kernel1 (ex4-run4's far terms run scaled and masked) and the
// rational kernel.
INSTANTIATE_TEST_SUITE_P(Programs, CertifiedFullRuns,
                         testing::Values("ex4-c3", "ex4-c1", "ex4-run4", "ex4-kernel2-c2"),
                         [](const auto& param_info) { return test_support::test_name(param_info.param); });

}  // namespace
