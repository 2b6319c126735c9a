/*
 * Compares the coefficients that certified::unrolled_sum gives each entry with core::recursion run
 * on the same step tables. A step function and a sign function define the tables of a test, and
 * the checks then move from the coefficients to the suffix products, with and without growth, and
 * to the inputs for which no sum is formed.
 */
#include "certified/unrolled_sum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

core::StepTables tables_with(int size, double (*eta)(int), int (*sign)(int)) {
  core::StepTables tables(size, eta, 1.0);
  for (int ii = 0; ii < size; ++ii) tables.set_sign(ii, sign(ii));
  return tables;
}

double root_eta(int nn) { return 1 / std::pow(nn + 5.0, 0.5); }
// Signs run -1, 1, 1, -1 and so on. A sum of terms of both signs can be far smaller than the terms
// themselves, so the tolerance below is scaled by the summed absolute values and not by the sum.
int alternating(int ii) { return ii % 3 == 0 ? -1 : 1; }

// The unrolled sum with every kernel value 1 is the recursion's g to within the
// roundings of its n terms: sum_l c_l against val' = w_l + o_l val.
TEST(UnrolledSum, IsTheRecursionUnrolled) {
  const int n = 5000;
  const core::StepTables tables = tables_with(n, root_eta, alternating);
  const std::optional<certified::UnrolledSum> unrolled = certified::unrolled_sum(tables, n, 0.0);
  ASSERT_TRUE(unrolled.has_value());
  EXPECT_TRUE(unrolled->coefficients_normal);
  double sum = 0.0, magnitude = 0.0;
  for (int l = 0; l < n; ++l) {
    sum += unrolled->coefficient[l];
    magnitude += std::fabs(unrolled->coefficient[l]);
  }
  const double recursion = core::recursion(tables, n, [](int) { return 1.0; });
  // The two sides add in different orders and round differently, so equality cannot be asked. For
  // n = 5000 the factor 4 n 2^-53 is about 2.2e-12.
  EXPECT_LE(std::fabs(sum - recursion), 4.0 * n * 0x1p-53 * magnitude);
  // The last entry's coefficient is its weight; D_l = P_l without growth.
  EXPECT_EQ(unrolled->coefficient[n - 1], tables.weight(n - 1));
  EXPECT_EQ(unrolled->suffix[n - 1], 1.0);
  EXPECT_EQ(unrolled->inflated, unrolled->suffix);
  EXPECT_EQ(unrolled->suffix[n - 2], tables.one_minus_eta(n - 1));
}

TEST(UnrolledSum, GrowthInflatesEveryFactor) {
  const int n = 100;
  const core::StepTables tables = tables_with(n, root_eta, alternating);
  const double growth = 0x1p-40;
  const std::optional<certified::UnrolledSum> unrolled = certified::unrolled_sum(tables, n, growth);
  ASSERT_TRUE(unrolled.has_value());
  double inflated = 1.0;
  for (int l = n - 1; l >= 0; --l) {
    EXPECT_EQ(unrolled->inflated[l], inflated) << l;
    EXPECT_GE(unrolled->inflated[l], unrolled->suffix[l]) << l;
    // Multiplied in only after entry l is checked: inflated[l] holds the factors of entries l + 1
    // to n - 1, not its own. The grouping matters too, because the comparison is exact and another
    // order of products could round differently.
    inflated = inflated * (tables.one_minus_eta(l) * (1.0 + growth));
  }
}

double steep_eta(int) { return 0.9; }
// Below the smallest normal double, about 2.2e-308, so 1 - eta rounds to 1: the suffix products
// stay at 1 while the weights are subnormal.
double tiny_eta(int) { return 1e-320; }
double over_eta(int) { return 1.5; }
double nan_eta(int) { return std::numeric_limits<double>::quiet_NaN(); }
int positive(int) { return 1; }

// The premises, case by case: where one fails the fast sums are not formed (nothing),
// or, for a subnormal coefficient alone, formed but marked.
struct PremiseCase {
  std::string name;
  double (*eta)(int);
  // Sets the longest product. With eta = 0.9, size 300 reaches 0.1^299, still above 2^-1000 (about
  // 9.3e-302), while size 400 would need 0.1^399, which no double can hold.
  int size;
  bool formed;
  // Compared only when formed is true; in the other rows its value has no effect.
  bool coefficients_normal;
};

void PrintTo(const PremiseCase& c, std::ostream* os) { *os << c.name; }

class UnrolledSumPremises : public testing::TestWithParam<PremiseCase> {};

TEST_P(UnrolledSumPremises, Checked) {
  const PremiseCase& c = GetParam();
  const core::StepTables tables = tables_with(c.size, c.eta, positive);
  const std::optional<certified::UnrolledSum> unrolled = certified::unrolled_sum(tables, c.size, 0.0);
  ASSERT_EQ(unrolled.has_value(), c.formed);
  if (c.formed) {
    EXPECT_EQ(unrolled->coefficients_normal, c.coefficients_normal);
  }
}

// eta = 0.9: P_l = 0.1^(n - 1 - l), below 2^-1000 once n - 1 - l > 301.
INSTANTIATE_TEST_SUITE_P(
    Table, UnrolledSumPremises,
    testing::Values(PremiseCase{"steep_but_normal", steep_eta, 300, true, true},
                    PremiseCase{"steep_products_subnormal", steep_eta, 400, false, false},
                    PremiseCase{"subnormal_weights", tiny_eta, 10, true, false},
                    PremiseCase{"one_minus_eta_negative", over_eta, 10, false, false},
                    PremiseCase{"weight_not_a_number", nan_eta, 10, false, false}),
    [](const auto& param_info) { return param_info.param.name; });

// Ten entries allow lengths 0 to 10. Length 0 is a valid empty sum and must not be confused with a
// refusal.
TEST(UnrolledSum, RefusesALengthOutsideTheTables) {
  const core::StepTables tables = tables_with(10, root_eta, positive);
  EXPECT_FALSE(certified::unrolled_sum(tables, 11, 0.0).has_value());
  EXPECT_FALSE(certified::unrolled_sum(tables, -1, 0.0).has_value());
  EXPECT_TRUE(certified::unrolled_sum(tables, 0, 0.0).has_value());
}

}  // namespace
