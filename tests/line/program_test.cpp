// Whole runs of the built programs that take seconds (every line program of programs/list
// whose chains sample with the table): the shape of a fixed-seed run, its repetition,
// and the same bytes with --exact. The failure paths are in tests/failures; the programs
// whose chains walk the record are in program_full_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/line/program_shape.hpp"
#include "tests/support/files.hpp"
#include "tests/support/process.hpp"

namespace {

using test_line::ProgramShape;

class FixedSeedRun : public testing::TestWithParam<ProgramShape> {};

TEST_P(FixedSeedRun, HasTheShapeAndRepeatsByteForByte) {
  test_line::expect_shape_and_repeatable(GetParam(), "12345");
}

INSTANTIATE_TEST_SUITE_P(Programs, FixedSeedRun, testing::ValuesIn(test_line::line_programs(false)),
                         [](const auto& param_info) { return test_support::test_name(param_info.param.program); });

class ExactSwitch : public testing::TestWithParam<test_line::SeededProgram> {};

TEST_P(ExactSwitch, SameBytesWithAndWithoutIt) {
  test_support::expect_same_with_and_without_exact(GetParam().program, {"--seed", GetParam().seed});
}

INSTANTIATE_TEST_SUITE_P(TabulatedPrograms, ExactSwitch, testing::ValuesIn(test_line::with_two_seeds(false)),
                         [](const auto& param_info) {
                           return test_support::test_name(param_info.param.program) + "_seed_" +
                                  param_info.param.seed;
                         });

}  // namespace
