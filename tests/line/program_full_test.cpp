// Whole runs at full size of the line programs of programs/list whose chains walk the
// record at every point: a minute or two each, several with --exact.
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

INSTANTIATE_TEST_SUITE_P(LiveScalePrograms, FixedSeedRun, testing::ValuesIn(test_line::line_programs(true)),
                         [](const auto& param_info) { return test_support::test_name(param_info.param.program); });

}  // namespace
