// The eight two-dimensional programs' definitions against the table of each program.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "programs/ex4-base/experiment.hpp"
#include "programs/ex4-c1/experiment.hpp"
#include "programs/ex4-c3/experiment.hpp"
#include "programs/ex4-kernel2-1/experiment.hpp"
#include "programs/ex4-kernel2-c2/experiment.hpp"
#include "programs/ex4-kernel2-c3/experiment.hpp"
#include "programs/ex4-kernel4-2/experiment.hpp"
#include "programs/ex4-run4/experiment.hpp"
#include "twodim/model.hpp"

namespace {

using twodim::Clock;
using twodim::GridFiles;
using twodim::KernelShape;
using twodim::Scale;
using twodim::Uniforms;

// One row of the table: actual is the experiment the program itself defines, and the fields after
// it are the expected values written out by hand. Rows are filled by position, so a new or moved
// field means changing every row below.
struct Definition {
  std::string name;
  twodim::Experiment actual;
  core::Settings settings;
  KernelShape kernel;
  double eta_exponent;
  GridFiles grid_files;
  Scale scale;
  Uniforms uniforms;
  Clock clock;
  // The factor is (5 * C + 1) to the power ggamma. C = 1 with ggamma 2 gives 36, C = 0.1 with
  // ggamma 2 gives 2.25, and C = 0.1 with ggamma 1 gives 1.5.
  double sigma_0_3_4;  // sigma(0, 3, 4) with beta 0: the tail factor at distance 5
  int report_lines;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in messages instead
// of the object's raw bytes.
void PrintTo(const Definition& d, std::ostream* os) { *os << d.name; }

class Definitions : public testing::TestWithParam<Definition> {};

// Every check is an EXPECT, so one run reports all the fields in which a program departs from its
// row. Doubles are compared exactly, with no tolerance: both sides are meant to be the same
// constants.
TEST_P(Definitions, MatchTheProgramTable) {
  const Definition& d = GetParam();
  const twodim::Experiment& e = d.actual;
  EXPECT_EQ(e.settings.alpha1, d.settings.alpha1);
  EXPECT_EQ(e.settings.alpha2, d.settings.alpha2);
  EXPECT_EQ(e.settings.bn, d.settings.bn);
  EXPECT_EQ(e.settings.beta, d.settings.beta);
  EXPECT_EQ(e.settings.C, d.settings.C);
  EXPECT_EQ(e.settings.ggamma, d.settings.ggamma);
  EXPECT_EQ(e.settings.height, d.settings.height);
  EXPECT_EQ(e.settings.width, d.settings.width);
  EXPECT_EQ(e.kernel, d.kernel);
  EXPECT_EQ(e.eta_exponent, d.eta_exponent);
  EXPECT_EQ(e.grid_files, d.grid_files);
  EXPECT_EQ(e.scale, d.scale);
  EXPECT_EQ(e.uniforms, d.uniforms);
  EXPECT_EQ(e.clock, d.clock);
  // The number of report lines follows from the scale alone: the rows with a tabulated scale
  // expect 16, the one with a live scale 15.
  EXPECT_EQ(twodim::report_lines(e.scale), d.report_lines);
  // The expected factor assumes beta 0, which the settings helper below puts in every row.
  EXPECT_EQ(twodim::sigma_from_g(e.settings, e.settings.beta, 0.0, 3, 4), d.sigma_0_3_4);
  EXPECT_EQ(twodim::processor_clock(e.clock).ticks_per_second(),
            d.clock == Clock::desktop ? 1000 : 1000000);

  // Every program keeps the full sizes.
  const twodim::Sizes& z = e.sizes;
  // These sizes are the same for all rows, so they stand here and not in the table. 100 cells of
  // 0.1 from -5 reach to 5. A grid from -30 to 30 with 15 points per unit has 60 * 15 = 900 points
  // along an axis, 810000 in all, the line count that the full-size runs expect of gvals.
  EXPECT_EQ(z.record_length, 10000);
  EXPECT_EQ(z.table.cells, 100);
  EXPECT_EQ(z.table.spacing, 0.1);
  EXPECT_EQ(z.table.origin, -5.0);
  EXPECT_EQ(z.grid.graphsp, 15);
  EXPECT_EQ(z.grid.graphbottom, -30);
  EXPECT_EQ(z.grid.graphleft, -30);
  EXPECT_EQ(z.grid.graphtop, 30);
  EXPECT_EQ(z.grid.graphright, 30);
  EXPECT_EQ(z.chain_length, 100000);
  EXPECT_EQ(z.trials, 10000);
}

// Takes only the settings that differ between rows and fixes alpha2, beta and height. All five
// parameters are doubles, so swapped arguments still compile; the order is alpha1, bn, C, ggamma,
// width.
constexpr core::Settings settings(double alpha1, double bn, double C, double ggamma, double width) {
  return {.alpha1 = alpha1,
          .alpha2 = 1,
          .bn = bn,
          .beta = 0,
          .C = C,
          .ggamma = ggamma,
          .height = 0.5,
          .width = width};
}

// Some rows differ in little: ex4_c1 and ex4_kernel2_1 share all settings and differ in the
// kernel, while ex4_base differs from ex4_c1 in its live scale and the line count that goes with
// it. The ex4_kernel4_2 factor is left as a std::pow expression because 0.01 has no exact binary
// form, and a rounded decimal literal might miss the exact comparison. The names become test
// names, so they must be unique and use underscores, not hyphens.
INSTANTIATE_TEST_SUITE_P(
    Programs, Definitions,
    testing::Values(
        Definition{"ex4_kernel2_c2", ex4_kernel2_c2::experiment, settings(1, 1, 0.1, 1, 0.5),
                   KernelShape::kernel2, 0.5, GridFiles::written, Scale::tabulated, Uniforms::own,
                   Clock::desktop, 1.5, 16},
        Definition{"ex4_c3", ex4_c3::experiment, settings(0.5, 1, 0.1, 2, 0.5),
                   KernelShape::kernel1, 0.5, GridFiles::written, Scale::tabulated, Uniforms::own,
                   Clock::desktop, 2.25, 16},
        Definition{"ex4_c1", ex4_c1::experiment, settings(1, 1, 1, 2, 0.5), KernelShape::kernel1,
                   0.5, GridFiles::written, Scale::tabulated, Uniforms::own, Clock::desktop, 36,
                   16},
        Definition{"ex4_kernel2_1", ex4_kernel2_1::experiment, settings(1, 1, 1, 2, 0.5),
                   KernelShape::kernel2, 0.5, GridFiles::written, Scale::tabulated, Uniforms::own,
                   Clock::desktop, 36, 16},
        Definition{"ex4_kernel4_2", ex4_kernel4_2::experiment, settings(1, 1, 0.01, 2, 5),
                   KernelShape::kernel4, 0.8, GridFiles::not_written, Scale::tabulated,
                   Uniforms::own, Clock::desktop, std::pow(5 * 0.01 + 1, 2.0), 16},
        Definition{"ex4_kernel2_c3", ex4_kernel2_c3::experiment, settings(1, 10, 0.1, 2, 0.5),
                   KernelShape::kernel2, 0.8, GridFiles::not_written, Scale::tabulated,
                   Uniforms::own, Clock::desktop, 2.25, 16},
        Definition{"ex4_base", ex4_base::experiment, settings(1, 1, 1, 2, 0.5),
                   KernelShape::kernel1, 0.5, GridFiles::written, Scale::live, Uniforms::own,
                   Clock::desktop, 36, 15},
        Definition{"ex4_run4", ex4_run4::experiment, settings(2, 1, 0.1, 2, 0.5),
                   KernelShape::kernel1, 0.5, GridFiles::written, Scale::tabulated,
                   Uniforms::library, Clock::workstation, 2.25, 16}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
