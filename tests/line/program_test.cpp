// Whole runs of the built programs that take seconds: the shape of a fixed-seed run,
// its repetition, and the same bytes with --exact. The failure paths are in
// tests/failures.
#include <gtest/gtest.h>

#include <string>

#include "tests/line/program_shape.hpp"
#include "tests/support/files.hpp"
#include "tests/support/process.hpp"

namespace {

using test_line::ProgramShape;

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
  test_line::expect_shape_and_repeatable(GetParam(), "12345");
}

INSTANTIATE_TEST_SUITE_P(Programs, FixedSeedRun, testing::Values(norm1d, ex2),
                         [](const auto& param_info) { return test_support::test_name(param_info.param.program); });

struct SeededProgram {
  std::string program;
  std::string seed;
};

void PrintTo(const SeededProgram& p, std::ostream* os) { *os << p.program << " seed " << p.seed; }

class ExactSwitch : public testing::TestWithParam<SeededProgram> {};

TEST_P(ExactSwitch, SameBytesWithAndWithoutIt) {
  test_support::expect_same_with_and_without_exact(GetParam().program, {"--seed", GetParam().seed});
}

INSTANTIATE_TEST_SUITE_P(TabulatedPrograms, ExactSwitch,
                         testing::Values(SeededProgram{"norm1d-kernel3-14", "12345"},
                                         SeededProgram{"norm1d-kernel3-14", "777"},
                                         SeededProgram{"ex2-change3", "12345"}, SeededProgram{"ex2-change3", "777"}),
                         [](const auto& param_info) {
                           return test_support::test_name(param_info.param.program) + "_seed_" +
                                  param_info.param.seed;
                         });

}  // namespace
