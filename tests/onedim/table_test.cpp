// The tabulated scale: the cell found by direct computation against the scan, at and next
// to every boundary, and appsigma at the edges of its table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "onedim/run.hpp"
#include "onedim/table.hpp"
#include "programs/ex2-change3/experiment.hpp"
#include "programs/norm1d-kernel3-14/experiment.hpp"
#include "tests/onedim/tabulated.hpp"

namespace {

// Holds the cell lookup of onedim::TableGrid to a linear scan around every boundary of four grids,
// and the run's appsigma to its stored entries and to sigma evaluated in full. Cells are
// half-open: each owns its left end but not its right, and -1 means that no cell holds the value.
// The Appsigma tests rely on Tabulated, whose constructor has already called adapt and then
// tabulate.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A step of one representable double gets as close to a boundary as possible; a fixed offset could
// vanish in rounding at 50 or be needlessly coarse near 0.
double below(double v) { return std::nextafter(v, -inf); }
double above(double v) { return std::nextafter(v, inf); }

// The lookup as written: the first cell, in index order, that holds xx.
int scanned_cell(const onedim::TableGrid& grid, double xx) {
  // Slow, but free of any division whose rounding could pick a neighbouring cell. In the small
  // wide grid cell 500 starts at 500 * 0.1 - 50 = 0, so it holds 0.05.
  for (int ii = 0; ii < grid.cells; ++ii)
    if (ii * grid.spacing + grid.left <= xx && (ii + 1) * grid.spacing + grid.left > xx) return ii;
  // NaN also ends here, since every comparison with it is false.
  return -1;
}

struct GridCase {
  std::string name;
  onedim::TableGrid grid;
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class Cell : public testing::TestWithParam<GridCase> {};

TEST_P(Cell, IsTheScansCellAtAndNextToEveryBoundary) {
  const onedim::TableGrid& grid = GetParam().grid;
  EXPECT_EQ(grid.point(0), grid.left);
  // This grid stores right beside left, spacing and cells. If the computed end differed from it by
  // one bit, some value could pass the range check and lie in no cell.
  EXPECT_EQ(grid.point(grid.cells), grid.right) << "the range check and the cells must agree";
  for (int i = 0; i <= grid.cells; ++i) {
    const double p = grid.point(i);
    if (i > 0) {
      // Two equal points would enclose an empty cell that no value could ever select.
      ASSERT_LT(grid.point(i - 1), p);
    }
    for (const double xx : {below(p), p, above(p), p + grid.spacing / 2})
      ASSERT_EQ(grid.cell(xx), scanned_cell(grid, xx)) << "i=" << i << " xx=" << xx;
  }
  // Converting an infinity or a NaN to int is undefined in C++, so a lookup by arithmetic has to
  // turn these away first.
  for (const double xx : {-inf, below(grid.left) - 1, grid.right + 1, inf, nan})
    EXPECT_EQ(grid.cell(xx), -1) << xx;
}

INSTANTIATE_TEST_SUITE_P(Grids, Cell,
                         testing::Values(GridCase{"norm1d_and_ex1", norm1d_kernel3_14::experiment.sizes.table},
                                         GridCase{"ex2", ex2_change3::experiment.sizes.table},
                                         GridCase{"small_wide", {-50.0, 50.0, 0.1, 1000}},
                                         GridCase{"small_narrow", {-20.0, 20.0, 0.1, 400}}),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(Cell, NamedPointsOfTheTwoProgramGrids) {
  const onedim::TableGrid& wide = norm1d_kernel3_14::experiment.sizes.table;
  EXPECT_EQ(wide.point(5000), 0.0);
  EXPECT_EQ(wide.point(9999), 49.990000000000009) << "49.99 up to the last bits";
  EXPECT_EQ(wide.cell(-50.0), 0);
  EXPECT_EQ(wide.cell(0.005), 5000);
  EXPECT_EQ(wide.cell(49.995), 9999);
  EXPECT_EQ(wide.cell(below(50.0)), 9999);
  EXPECT_EQ(wide.cell(49.99), 9998) << "the double 49.99 lies below point 9999";
  const onedim::TableGrid& narrow = ex2_change3::experiment.sizes.table;
  EXPECT_EQ(narrow.cell(-20.0), 0);
  EXPECT_EQ(narrow.cell(19.995), 3999);
  EXPECT_EQ(narrow.cell(below(20.0)), 3999);
  EXPECT_EQ(narrow.cell(20.0), -1);
}

TEST(Appsigma, LooksUpInsideTheTableAndEvaluatesSigmaOutside) {
  // Tabulated shortens the iterations and trials but not the table, so entry 9999 still exists.
  test_onedim::Tabulated<norm1d_kernel3_14::Model> t(norm1d_kernel3_14::experiment, 1);
  auto& run = t.run();
  const auto appsig = run.appsig();
  EXPECT_EQ(run.appg()[5000], run.learned_scale().g(t.nn, 0.0));
  EXPECT_EQ(appsig[5000], t.sigma(0.0));
  EXPECT_EQ(run.appsigma(-50.0), appsig[0]);
  EXPECT_EQ(run.appsigma(0.005), appsig[5000]);
  EXPECT_EQ(run.appsigma(below(50.0)), appsig[9999]);
  EXPECT_EQ(run.appsigma(50.0), t.sigma(50.0));
  EXPECT_EQ(run.appsigma(below(-50.0)), t.sigma(below(-50.0)));
  EXPECT_EQ(run.appsigma(-120.0), t.sigma(-120.0));
  EXPECT_NE(run.appsigma(50.0), appsig[9999]) << "the fallback must not be the last entry";
  // A NaN lies in no cell, so it must come out of the sigma evaluation as NaN and not as a table
  // entry.
  EXPECT_TRUE(std::isnan(run.appsigma(nan)));
}

TEST(Appsigma, OnTheFourThousandCellTable) {
  test_onedim::Tabulated<ex2_change3::Model> t(ex2_change3::experiment, 1);
  auto& run = t.run();
  const auto appsig = run.appsig();
  ASSERT_EQ(appsig.size(), 4000u);
  EXPECT_EQ(run.appsigma(-20.0), appsig[0]);
  EXPECT_EQ(run.appsigma(19.995), appsig[3999]);
  EXPECT_EQ(run.appsigma(20.0), t.sigma(20.0));
  EXPECT_EQ(run.appsigma(below(-20.0)), t.sigma(below(-20.0)));
  EXPECT_TRUE(std::isnan(run.appsigma(nan)));
}

}  // namespace
