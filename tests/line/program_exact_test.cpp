// The line programs of programs/list whose chains walk the record, at full size with and
// without --exact, for two seeds: the certified decisions of the live-scale chains and
// acceptance counts leave every byte as the plain evaluation writes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/line/program_shape.hpp"
#include "tests/support/files.hpp"
#include "tests/support/process.hpp"

namespace {

class LiveScaleExactSwitch : public testing::TestWithParam<test_line::SeededProgram> {};

TEST_P(LiveScaleExactSwitch, SameBytesWithAndWithoutIt) {
  test_support::expect_same_with_and_without_exact(GetParam().program, {"--seed", GetParam().seed});
}

INSTANTIATE_TEST_SUITE_P(Programs, LiveScaleExactSwitch, testing::ValuesIn(test_line::with_two_seeds(true)),
                         [](const auto& param_info) {
                           return test_support::test_name(param_info.param.program) + "_seed_" +
                                  param_info.param.seed;
                         });

}  // namespace
