/*
 * Checks small integer and floating-point helpers by exact comparison.
 */
#include "core/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct DividesCase {
  int bb;
  int expected;
};

class Divides : public testing::TestWithParam<DividesCase> {};

// The second argument is the one being divided: 9900 and -200 are multiples of 100 and give 1, 150
// gives 0, and 0 counts as a multiple.
TEST_P(Divides, ByOneHundred) { EXPECT_EQ(core::divides(100, GetParam().bb), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Table, Divides,
                         testing::Values(DividesCase{0, 1}, DividesCase{100, 1}, DividesCase{150, 0},
                                         DividesCase{9900, 1}, DividesCase{-200, 1},
                                         DividesCase{-150, 0}));

TEST(Numeric, IndicatorAndSquare) {
  EXPECT_EQ(core::indicator(-3), 1);
  EXPECT_EQ(core::indicator(0), 0);
  EXPECT_EQ(core::sq(-3.0), 9.0);
}

TEST(Numeric, MeanSumsInIndexOrder) {
  const std::vector<double> ones(10000, 1.0);
  EXPECT_EQ(core::mean(ones.data(), 10000), 1.0);
  const std::vector<double> order{1e16, 1.0, -1e16, 1.0};
  // 1e16 + 1 rounds back to 1e16, so summing in order leaves 1 and a mean of 0.25; another order
  // could give 0.5.
  EXPECT_EQ(core::mean(order.data(), 4), ((((0.0 + 1e16) + 1.0) + -1e16) + 1.0) / 4);
  EXPECT_TRUE(std::isnan(core::mean(ones.data(), 0)));
}

}  // namespace
