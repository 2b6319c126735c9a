// Every target at full size, seed 12345, on a program whose accept tests it takes far
// from the standard normal's states: the same bytes with and without --exact. (The small
// runs of variant_runs_test.cpp check the same for every target at a few hundred states.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/process.hpp"

namespace {

using test_support::run_program;
using test_support::TemporaryDirectory;

struct FullRun {
  std::string name;
  std::string program;
  std::string target;
};

void PrintTo(const FullRun& r, std::ostream* os) { *os << r.name; }

class FullTargetRuns : public testing::TestWithParam<FullRun> {};

TEST_P(FullTargetRuns, SameBytesWithAndWithoutExact) {
  const FullRun& r = GetParam();
  TemporaryDirectory certified;
  TemporaryDirectory exact;
  const std::vector<std::string> arguments{"--seed", "12345", "--target", r.target};
  const auto fast = run_program(r.program, arguments, certified.path());
  ASSERT_EQ(fast.exit_status, 0) << fast.standard_error;
  std::vector<std::string> plain_arguments = arguments;
  plain_arguments.push_back("--exact");
  const auto plain = run_program(r.program, plain_arguments, exact.path());
  ASSERT_EQ(plain.exit_status, 0) << plain.standard_error;
  EXPECT_EQ(fast.standard_output, plain.standard_output);
  test_support::expect_same_files(certified.path(), exact.path());
}

// ex1-kernel1 and ex4-base sample with the live scale everywhere; ex4-c1's table covers
// [-5, 5)^2, so the planar targets' chains take the live scale for most of their states.
INSTANTIATE_TEST_SUITE_P(
    Targets, FullTargetRuns,
    testing::Values(FullRun{"ex1_kernel1_student_t", "ex1-kernel1", "student-t"},
                    FullRun{"ex1_kernel1_scale_mixture", "ex1-kernel1", "scale-mixture"},
                    FullRun{"ex1_kernel1_two_modes", "ex1-kernel1", "two-modes"},
                    FullRun{"ex4_c1_ridge", "ex4-c1", "ridge"},
                    FullRun{"ex4_c1_funnel", "ex4-c1", "funnel"},
                    FullRun{"ex4_c1_mixture", "ex4-c1", "mixture"},
                    FullRun{"ex4_c1_correlated", "ex4-c1", "correlated"},
                    FullRun{"ex4_base_funnel", "ex4-base", "funnel"}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
