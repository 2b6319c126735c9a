// Whole runs of ex1-kernel1 at full size: seconds each, tens of seconds with --exact.
#include <gtest/gtest.h>

#include "tests/line/program_shape.hpp"

namespace {

TEST(FixedSeedRun, Ex1Kernel1HasTheShapeAndRepeatsByteForByte) {
  test_line::expect_shape_and_repeatable(
      {.program = "ex1-kernel1",
       .files = {"gvals", "sigvals", "xvals", "xlist1", "xlist2", "xlist3", "xlist4", "xlist5", "out"},
       .progress_with_model_values = false,
       .curves_on_plotting_grid = false,
       .chain_length = 100000,
       .chain_headers = 9,
       .report_points = {"0.000000", "2.000000", "5.000000", "10.000000", "20.000000", "50.000000", "100.000000",
                         "150.000000"},
       .curve_activity = "compute g and sigma"},
      "12345");
}

}  // namespace
