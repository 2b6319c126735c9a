#include "certified/floating_point.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>

#include "tests/support/floating_point_mode.hpp"

namespace {

struct ModeCase {
  std::string name;
  unsigned set_bits;  // MXCSR bits set on top of the current mode
  int rounding;       // fesetround, which sets the x87 and the MXCSR rounding alike
  bool fast_path;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class FastPathMode : public testing::TestWithParam<ModeCase> {};

using test_support::ModeChange;

TEST_P(FastPathMode, OnlyRoundToNearestWithSubnormals) {
  const ModeCase& c = GetParam();
  ASSERT_TRUE(certified::fast_path_mode()) << "the test must start in the default mode";
  {
    const ModeChange change(c.set_bits, c.rounding);
    EXPECT_EQ(certified::fast_path_mode(), c.fast_path);
  }
  EXPECT_TRUE(certified::fast_path_mode()) << "restored";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FastPathMode,
    testing::Values(ModeCase{"default", 0, FE_TONEAREST, true},
                    ModeCase{"flush_to_zero", test_support::flush_to_zero, FE_TONEAREST, false},
                    ModeCase{"denormals_are_zero", test_support::denormals_are_zero, FE_TONEAREST, false},
                    ModeCase{"mxcsr_rounds_up", test_support::mxcsr_upward, FE_TONEAREST, false},
                    ModeCase{"mxcsr_rounds_toward_zero", 0x6000, FE_TONEAREST, false},
                    ModeCase{"upward", 0, FE_UPWARD, false},
                    ModeCase{"downward", 0, FE_DOWNWARD, false},
                    ModeCase{"toward_zero", 0, FE_TOWARDZERO, false}),
    [](const auto& param_info) { return param_info.param.name; });

// The flags record a rounding that lost range (an inexact subnormal result or an
// overflow) after the watch began, and nothing from before it.
struct RangeCase {
  std::string name;
  double a, b;  // the watched computation is a * b
  bool kept;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class RangeWatch : public testing::TestWithParam<RangeCase> {};

TEST_P(RangeWatch, SeesOnlyLostRange) {
  const RangeCase& c = GetParam();
  volatile double before = 1e-300;
  const double lost = before * 1e-20;  // an underflow before the watch
  certified::watch_range_after(lost);
  volatile double a = c.a;
  const double product = a * c.b;
  EXPECT_EQ(certified::range_kept_until(product), c.kept) << product;
}

INSTANTIATE_TEST_SUITE_P(
    Products, RangeWatch,
    testing::Values(RangeCase{"normal", 3.0, 1e-300, true},
                    RangeCase{"smallest_normal", 0x1p-1000, 0x1p-22, true},
                    RangeCase{"subnormal_exact", 0x1p-1000, 0x1p-30, true},
                    RangeCase{"subnormal_inexact", 0x1.0000001p-1000, 0x1p-60, false},
                    RangeCase{"underflow_to_zero", 1e-300, 1e-300, false},
                    RangeCase{"overflow", 1e300, 1e300, false}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
