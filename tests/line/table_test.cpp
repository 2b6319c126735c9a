// The tabulated scale: the cell found by direct computation against the scan, at and next
// to every boundary, and appsigma at the edges of its table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "programs/ex2-change3/definition.hpp"
#include "programs/norm1d-kernel3-14/definition.hpp"
#include "sampler/experiment.hpp"
#include "tests/line/tabulated.hpp"

namespace {

// Checks the direct cell computation of a grid against a linear scan that serves as the reference,
// then the scale lookup built on it. The parameterised suite probes every boundary of six grids,
// and the named-point test pins exact results on the two program grids. The Appsigma tests take a
// run that has adapted and tabulated, and compare lookups with table entries inside the range and
// with sigma evaluated in full outside it. Equalities have no tolerance, so a changed rounding of
// a grid point can fail them.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

double below(double v) { return std::nextafter(v, -inf); }
double above(double v) { return std::nextafter(v, inf); }

// The lookup as written: the first cell, in index order, that holds xx.
int scanned_cell(const sampler::TableGrid& grid, double xx) {
  // The upper end of cell ii is the same expression as the lower end of cell ii + 1, so
  // neighbouring cells leave no gap and no overlap.
  for (int ii = 0; ii < grid.cells; ++ii)
    if (ii * grid.spacing + grid.origin <= xx && (ii + 1) * grid.spacing + grid.origin > xx) return ii;
  return -1;
}

struct GridCase {
  std::string name;
  sampler::TableGrid grid;
  double right;  // the end of the range, as the program states it
};

// googletest finds this overload by argument-dependent lookup and names the case in its messages;
// without it the struct would appear as raw bytes.
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class Cell : public testing::TestWithParam<GridCase> {};

TEST_P(Cell, IsTheScansCellAtAndNextToEveryBoundary) {
  const sampler::TableGrid& grid = GetParam().grid;
  // These grids state origin, spacing and count, so the end is derived: -50 + 1000 * 0.1 must come
  // out as exactly 50.0.
  EXPECT_EQ(grid.point(grid.cells), GetParam().right) << "the range check and the cells must agree";
  for (int i = 0; i <= grid.cells; ++i) {
    const double p = grid.point(i);
    if (i > 0) {
      ASSERT_LT(grid.point(i - 1), p);
    }
    // For i = cells the point and its midpoint probe lie past the table, so both lookups must give
    // -1 there, while the double just below still belongs to the last cell.
    for (const double xx : {below(p), p, above(p), p + grid.spacing / 2})
      ASSERT_EQ(grid.cell(xx), scanned_cell(grid, xx)) << "i=" << i << " xx=" << xx;
  }
  for (const double xx : {-inf, below(grid.origin) - 1, GetParam().right + 1, inf, nan})
    EXPECT_EQ(grid.cell(xx), -1) << xx;
}

INSTANTIATE_TEST_SUITE_P(Grids, Cell,
                         testing::Values(GridCase{"norm1d_and_ex1", norm1d_kernel3_14::Definition::experiment.table, 50.0},
                                         GridCase{"ex2", ex2_change3::Definition::experiment.table, 20.0},
                                         GridCase{"small_wide", {-50.0, 0.1, 1000}, 50.0},
                                         GridCase{"small_narrow", {-20.0, 0.1, 400}, 20.0},
                                         GridCase{"plane", {-5.0, 0.1, 100}, 5.0},
                                         GridCase{"small_plane", {-3.0, 0.1, 60}, 3.0}),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(Cell, NamedPointsOfTheTwoProgramGrids) {
  const sampler::TableGrid& wide = norm1d_kernel3_14::Definition::experiment.table;
  EXPECT_EQ(wide.point(5000), 0.0);
  // The product near 99.99 is rounded to doubles about 1.4e-14 apart, and subtracting 50 keeps
  // that error, so the point lands just above the double 49.99.
  EXPECT_EQ(wide.point(9999), 49.990000000000009) << "49.99 up to the last bits";
  EXPECT_EQ(wide.cell(-50.0), 0);
  EXPECT_EQ(wide.cell(0.005), 5000);
  EXPECT_EQ(wide.cell(49.995), 9999);
  EXPECT_EQ(wide.cell(below(50.0)), 9999);
  EXPECT_EQ(wide.cell(49.99), 9998) << "the double 49.99 lies below point 9999";
  const sampler::TableGrid& narrow = ex2_change3::Definition::experiment.table;
  EXPECT_EQ(narrow.cell(-20.0), 0);
  EXPECT_EQ(narrow.cell(19.995), 3999);
  EXPECT_EQ(narrow.cell(below(20.0)), 3999);
  EXPECT_EQ(narrow.cell(20.0), -1);
}

TEST(Appsigma, LooksUpInsideTheTableAndEvaluatesSigmaOutside) {
  test_line::Tabulated<norm1d_kernel3_14::Definition> t(1);
  const auto appsig = t.run().table().appsig();
  EXPECT_EQ(t.run().table().appg()[5000], t.run().scale().g(t.nn, 0.0));
  // Point 5000 is exactly 0.0, so its entry must equal a fresh evaluation there. The lookup at
  // 0.005 returns this same entry, not sigma(0.005).
  EXPECT_EQ(appsig[5000], t.sigma(0.0));
  EXPECT_EQ(t.appsigma(-50.0), appsig[0]);
  EXPECT_EQ(t.appsigma(0.005), appsig[5000]);
  EXPECT_EQ(t.appsigma(below(50.0)), appsig[9999]);
  EXPECT_EQ(t.appsigma(50.0), t.sigma(50.0));
  EXPECT_EQ(t.appsigma(below(-50.0)), t.sigma(below(-50.0)));
  EXPECT_EQ(t.appsigma(-120.0), t.sigma(-120.0));
  EXPECT_NE(t.appsigma(50.0), appsig[9999]) << "the fallback must not be the last entry";
  EXPECT_TRUE(std::isnan(t.appsigma(nan)));
}

TEST(Appsigma, OnTheFourThousandCellTable) {
  test_line::Tabulated<ex2_change3::Definition> t(1);
  const auto appsig = t.run().table().appsig();
  // An assertion that stops the test, because entry 3999 is read below.
  ASSERT_EQ(appsig.size(), 4000u);
  EXPECT_EQ(t.appsigma(-20.0), appsig[0]);
  EXPECT_EQ(t.appsigma(19.995), appsig[3999]);
  EXPECT_EQ(t.appsigma(20.0), t.sigma(20.0));
  EXPECT_EQ(t.appsigma(below(-20.0)), t.sigma(below(-20.0)));
  EXPECT_TRUE(std::isnan(t.appsigma(nan)));
}

}  // namespace
