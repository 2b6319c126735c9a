/*
 * Tests how the scale table maps a coordinate to a cell and a point to its stored value. A plain
 * scan over the cell bounds serves as reference for cell_of, and the fixture fills the table with
 * values that reveal which cell was read.
 */
#include "plane/files.hpp"
#include "plane/table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The cell by the literal rule: the first k with k * 0.1 - 5 <= xx < (k + 1) * 0.1 - 5.
int scanned_cell(double xx) {
  for (int k = 0; k < 100; ++k)
    if (k * 0.1 + -5.0 <= xx && xx < (k + 1) * 0.1 + -5.0) return k;
  // NaN ends here too, since its comparisons are all false.
  return -1;
}

class TabulatedScale : public testing::Test {
 protected:
  TabulatedScale() : table_(plane::standard_table) {
    // With j below 100 the value names both indices: cell (50, 50) holds 50050, and swapped axes
    // would show.
    for (int i = 0; i < 100; ++i)
      for (int j = 0; j < 100; ++j) table_.appsig(i, j) = 1000.0 * i + j;
  }
  plane::ScaleTable table_;
};

TEST_F(TabulatedScale, CellOfEqualsTheScanAtEveryCornerAndEitherSideOfIt) {
  std::vector<double> arguments{-5.01,
                                5.0,
                                7.0,
                                -1e300,
                                1e300,
                                0.0,
                                -0.0,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity()};
  // Runs to 100 to include the upper edge 5.0, which belongs to no cell. The adjacent doubles
  // catch a rounding slip at a corner.
  for (int k = 0; k <= 100; ++k) {
    const double corner = k * 0.1 + -5.0;
    arguments.insert(arguments.end(), {corner, std::nextafter(corner, -10.0),
                                       std::nextafter(corner, 10.0), corner + 0.05});
  }
  for (const double xx : arguments) EXPECT_EQ(table_.cell_of(xx), scanned_cell(xx)) << xx;
}

TEST_F(TabulatedScale, CornersHoldTheirOwnCell) {
  for (int k = 0; k < 100; ++k) EXPECT_EQ(table_.cell_of(table_.corner(k)), k);
  EXPECT_EQ(table_.appsigma(0, 0), 50050.0);
  EXPECT_EQ(table_.appsigma(-5, -5), 0.0);
  EXPECT_EQ(table_.appsigma(4.9, 4.9), 99099.0);
  EXPECT_EQ(table_.appsigma(std::nextafter(5.0, 0.0), -5), 99000.0);
  EXPECT_EQ(table_.appsigma(0.05, 0.0), 50050.0) << "between 0 and 0.1: the value at 0";
}

TEST_F(TabulatedScale, OutsideTheSquareThereIsNoTableValue) {
  // The upper edge is excluded although -5 is inside, and one coordinate outside is enough.
  EXPECT_FALSE(table_.appsigma(5, 0));
  EXPECT_FALSE(table_.appsigma(0, 5));
  EXPECT_FALSE(table_.appsigma(-5.01, 0));
  EXPECT_FALSE(table_.appsigma(7, 7));
  EXPECT_FALSE(table_.appsigma(std::numeric_limits<double>::quiet_NaN(), 0));
}

}  // namespace
