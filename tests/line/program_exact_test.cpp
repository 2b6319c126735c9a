// ex1-kernel1 at full size with and without --exact, for two seeds: the certified
// decisions of its live-scale chains and acceptance counts leave every byte as the
// plain evaluation writes it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.hpp"

namespace {

class Ex1Kernel1ExactSwitch : public testing::TestWithParam<std::string> {};

TEST_P(Ex1Kernel1ExactSwitch, SameBytesWithAndWithoutIt) {
  test_support::expect_same_with_and_without_exact("ex1-kernel1", {"--seed", GetParam()});
}

INSTANTIATE_TEST_SUITE_P(Seeds, Ex1Kernel1ExactSwitch, testing::Values("12345", "777"),
                         [](const auto& param_info) { return "seed_" + param_info.param; });

}  // namespace
