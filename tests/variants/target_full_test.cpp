// Every target at full size, seed 12345, on a program whose accept tests it takes far
// from the standard normal's states: the same bytes with and without --exact. (The small
// runs of variant_runs_test.cpp check the same for every target at a few hundred states.)
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.hpp"

namespace {

struct FullRun {
  std::string name;
  std::string program;
  std::string target;
};

void PrintTo(const FullRun& r, std::ostream* os) { *os << r.name; }

class FullTargetRuns : public testing::TestWithParam<FullRun> {};

TEST_P(FullTargetRuns, SameBytesWithAndWithoutExact) {
  test_support::expect_same_with_and_without_exact(GetParam().program,
                                                   {"--seed", "12345", "--target", GetParam().target});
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
