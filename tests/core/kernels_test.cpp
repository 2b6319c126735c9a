/*
 * Checks the kernels point by point, then their block form against them, then the table that
 * describes each shape. The settings constants declared between the tests feed the value table,
 * the block table, the library call table and the support test, so changing one of them shifts
 * expectations in several places. Results are compared exactly, and by bit pattern where a signed
 * zero or a NaN matters. The description tests close the loop by calling the function stored in
 * each table entry and holding it to the support that the same entry states.
 */
#include "core/kernels.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct KernelCase {
  std::string name;
  core::Kernel kernel;
  core::Settings settings;
  double argument;
  double expected;  // NaN: the result must be NaN
};

void PrintTo(const KernelCase& c, std::ostream* os) { *os << c.name; }

class KernelTable : public testing::TestWithParam<KernelCase> {};

// Runs one row of the table. NaN equals nothing, itself included, so a row expecting NaN goes
// through isnan; a row such as k3_nan, which expects 0.0 for a NaN argument, takes the ordinary
// branch. That branch calls the kernel again with the argument negated and wants the same value.
TEST_P(KernelTable, Value) {
  const KernelCase& c = GetParam();
  const double value = c.kernel(c.settings, c.argument);
  if (std::isnan(c.expected)) {
    EXPECT_TRUE(std::isnan(value)) << value;
  } else {
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(c.kernel(c.settings, -c.argument), value) << "K depends on |xx| only";
  }
}

// For kernel1, alpha1 is the exponent: at argument 2 gauss gives exp(-2^2) = exp(-4), and at
// argument 4 stretched gives exp(-4^0.5) = exp(-2). The height and width here matter only to the
// bounded shapes, which the support test also runs with these settings.
constexpr core::Settings exp1{.alpha1 = 1, .alpha2 = 1, .height = 0.5, .width = 0.5};
constexpr core::Settings gauss{.alpha1 = 2, .alpha2 = 1};
constexpr core::Settings stretched{.alpha1 = 0.5, .alpha2 = 1};
constexpr core::Settings rational{.alpha1 = 1, .alpha2 = 1};
// With width 5, kernel3 gives 0.5 on [0, 5), -0.5 on [5, 10) and 0 from 10 on.
constexpr core::Settings step{.alpha1 = 10, .alpha2 = 1, .height = 0.5, .width = 5};
// With width 5, kernel4 is 1 on [5, 10) and 0 elsewhere; ring_tall differs only in height and must
// give the same values.
constexpr core::Settings ring{.height = 0.5, .width = 5};
constexpr core::Settings ring_tall{.height = 7, .width = 5};

// The largest double below the edge. Paired with the edge itself it pins the intervals as closed
// on the left and open on the right, so a < turned into <= in a kernel fails a row.
const double below5 = std::nextafter(5.0, 0.0);
const double below10 = std::nextafter(10.0, 0.0);

INSTANTIATE_TEST_SUITE_P(
    Shapes, KernelTable,
    testing::Values(
        KernelCase{"k1_zero", core::kernel1, exp1, 0.0, 1.0},
        KernelCase{"k1_gauss_zero", core::kernel1, gauss, 0.0, 1.0},
        KernelCase{"k1_stretched_zero", core::kernel1, stretched, 0.0, 1.0},
        KernelCase{"k1_one", core::kernel1, exp1, 1.0, std::exp(-1.0)},
        KernelCase{"k1_gauss_two", core::kernel1, gauss, 2.0, std::exp(-4.0)},
        KernelCase{"k1_stretched_four", core::kernel1, stretched, 4.0, std::exp(-2.0)},
        KernelCase{"k1_general_exponent", core::kernel1, stretched, 3.0,
                   std::exp(-std::pow(3.0, 0.5) / 1.0)},
        KernelCase{"k1_nan", core::kernel1, exp1, nan, nan},
        KernelCase{"k2_zero", core::kernel2, rational, 0.0, 1.0},
        KernelCase{"k2_three", core::kernel2, rational, 3.0, 0.25},
        KernelCase{"k2_one", core::kernel2, rational, 1.0, 0.5},
        KernelCase{"k2_nan", core::kernel2, rational, nan, nan},
        KernelCase{"k3_centre", core::kernel3, step, 3.0, 0.5},
        KernelCase{"k3_below_width", core::kernel3, step, below5, 0.5},
        KernelCase{"k3_at_width", core::kernel3, step, 5.0, -0.5},
        KernelCase{"k3_below_twice_width", core::kernel3, step, below10, -0.5},
        KernelCase{"k3_at_twice_width", core::kernel3, step, 10.0, 0.0},
        KernelCase{"k3_nan", core::kernel3, step, nan, 0.0},
        KernelCase{"k4_centre", core::kernel4, ring, 0.0, 0.0},
        KernelCase{"k4_below_width", core::kernel4, ring, below5, 0.0},
        KernelCase{"k4_at_width", core::kernel4, ring, 5.0, 1.0},
        KernelCase{"k4_below_twice_width", core::kernel4, ring, below10, 1.0},
        KernelCase{"k4_at_twice_width", core::kernel4, ring, 10.0, 0.0},
        KernelCase{"k4_height_has_no_effect", core::kernel4, ring_tall, 7.0, 1.0},
        KernelCase{"k4_nan", core::kernel4, ring, nan, 0.0}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(Kernels, ExponentOneSkipsPowWithTheSameResult) {
  // The shortcut is exact: pow(u, 1) returns u for every double.
  double u = 1e-300;
  // Growing by about the square root of two, u climbs from 1e-300 to roughly 7.6 in 2000 steps,
  // which covers two values in nearly every power of two on the way.
  for (int k = 0; k < 2000; ++k, u *= 1.4142135) EXPECT_EQ(std::pow(u, 1.0), u);
  EXPECT_EQ(core::power(0.3, 1.0), 0.3);
  EXPECT_EQ(core::power(0.3, 0.5), std::pow(0.3, 0.5));
}

TEST(Kernels, DivisionByOneSkippedWithTheSameResult) {
  // x / 1 is x for every double, zeros with their sign and infinities included.
  double x = 1e-310;
  // The start is subnormal and the factor negative, so the walk covers both signs from 1e-310 up
  // to about 1e21 in size.
  for (int k = 0; k < 2200; ++k, x *= -1.4142135) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(x / 1.0), std::bit_cast<std::uint64_t>(x));
    EXPECT_EQ(core::quotient(x, 1.0), x);
  }
  // -0.0 == 0.0 holds, so an equality check would miss a lost sign; signbit sees it.
  EXPECT_TRUE(std::signbit(core::quotient(-0.0, 1.0)));
  EXPECT_EQ(core::quotient(-std::numeric_limits<double>::infinity(), 1.0),
            -std::numeric_limits<double>::infinity());
  EXPECT_EQ(core::quotient(0.3, 10.0), 0.3 / 10.0);
  EXPECT_EQ(core::quotient(-7.0, 3.0), -7.0 / 3.0);
}

// kernel_block, the stage-by-stage form over a block, gives every argument the very bits
// of the kernel itself.
struct BlockCase {
  std::string name;
  // Works in place: the array holds the arguments on entry and the kernel values on return, and
  // the int is its length.
  void (*block)(const core::Settings&, double*, int);
  core::Kernel kernel;
  core::Settings settings;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class KernelBlock : public testing::TestWithParam<BlockCase> {};

TEST_P(KernelBlock, SameBitsAsTheKernel) {
  const BlockCase& c = GetParam();
  // Edge arguments come first: both zeros, NaN, the infinities, the smallest subnormal and both
  // sides of the width edges at 5 and 10. 27.3 and 746 sit just past underflow, since exp(-x)
  // rounds to zero beyond about 745.13: 27.3 squared is 745.29 for gauss, and 746 does it for
  // exp1.
  std::vector<double> arguments{0.0, -0.0, nan, std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), 4.9e-324, below5, 5.0,
                                below10, 10.0, 27.3, 746.0, 1e300};
  // The sign follows the parity of the vector's size. After 13 fixed entries the first one added
  // is -0.013, the next is positive, and so on up to 80.
  for (double u = 0.013; u < 80.0; u *= 1.17) arguments.push_back((arguments.size() % 2 ? -u : u));
  // The block call overwrites its input, so the arguments are kept apart for the single kernel
  // calls below.
  std::vector<double> block = arguments;
  c.block(c.settings, block.data(), static_cast<int>(block.size()));
  // Comparing bit patterns lets a NaN match a NaN and tells -0.0 from 0.0, neither of which == on
  // doubles would do.
  for (std::size_t j = 0; j < arguments.size(); ++j)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(block[j]),
              std::bit_cast<std::uint64_t>(c.kernel(c.settings, arguments[j])))
        << "argument " << arguments[j];
}

// An alpha2 other than 1 keeps the division from being skipped, a path the other kernel1 settings,
// all with alpha2 = 1, do not reach.
constexpr core::Settings divided{.alpha1 = 0.5, .alpha2 = 3};
constexpr core::Settings rational_general{.alpha1 = 2.5, .alpha2 = 0.8};

INSTANTIATE_TEST_SUITE_P(
    Shapes, KernelBlock,
    testing::Values(BlockCase{"k1_exp1", core::kernel_block<core::kernel1>, core::kernel1, exp1},
                    BlockCase{"k1_gauss", core::kernel_block<core::kernel1>, core::kernel1, gauss},
                    BlockCase{"k1_stretched", core::kernel_block<core::kernel1>, core::kernel1, stretched},
                    BlockCase{"k1_alpha2_3", core::kernel_block<core::kernel1>, core::kernel1, divided},
                    BlockCase{"k2_rational", core::kernel_block<core::kernel2>, core::kernel2, rational},
                    BlockCase{"k2_general", core::kernel_block<core::kernel2>, core::kernel2, rational_general},
                    BlockCase{"k3_step", core::kernel_block<core::kernel3>, core::kernel3, step},
                    BlockCase{"k4_ring", core::kernel_block<core::kernel4>, core::kernel4, ring}),
    [](const auto& param_info) { return param_info.param.name; });

// ---------------------------------------------------------------- the description

// The library calls each shape's description names, at the settings that choose them.
struct CallsCase {
  std::string name;
  core::KernelShape shape;
  core::Settings settings;
  core::LibraryCalls calls;
};

void PrintTo(const CallsCase& c, std::ostream* os) { *os << c.name; }

class DescribedCalls : public testing::TestWithParam<CallsCase> {};

// The exponent is compared only when pow is called, as it has no meaning otherwise. any() must be
// the OR of the two flags.
TEST_P(DescribedCalls, AreTheShapesCalls) {
  const CallsCase& c = GetParam();
  const core::LibraryCalls calls = core::describe(c.shape).calls(c.settings);
  EXPECT_EQ(calls.pow, c.calls.pow);
  EXPECT_EQ(calls.exp, c.calls.exp);
  if (calls.pow) {
    EXPECT_EQ(calls.exponent, c.calls.exponent);
  }
  EXPECT_EQ(calls.any(), c.calls.pow || c.calls.exp);
}

// The exponent comes from alpha1 for kernel1 and from alpha2 for kernel2, and an exponent of 1
// means no pow: exp1 leaves only exp, rational leaves no call, and rational_general asks for pow
// with 0.8.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DescribedCalls,
    testing::Values(CallsCase{"k1_exp_only", core::KernelShape::kernel1, exp1, {.exp = true}},
                    CallsCase{"k1_gauss", core::KernelShape::kernel1, gauss, {.pow = true, .exponent = 2, .exp = true}},
                    CallsCase{"k1_stretched", core::KernelShape::kernel1, stretched,
                              {.pow = true, .exponent = 0.5, .exp = true}},
                    CallsCase{"k2_no_call", core::KernelShape::kernel2, rational, {}},
                    CallsCase{"k2_pow", core::KernelShape::kernel2, rational_general, {.pow = true, .exponent = 0.8}},
                    CallsCase{"k3_no_call", core::KernelShape::kernel3, step, {}},
                    CallsCase{"k4_no_call", core::KernelShape::kernel4, ring, {}}),
    [](const auto& param_info) { return param_info.param.name; });

// Each shape's support as its description states it, against the kernel itself: a
// bounded shape is exactly zero from outer on and for NaN, and constant on [0, inner)
// and on [inner, outer); an unbounded one is positive at every finite argument and
// falls off as the argument grows (its doubles reach +0 only by underflow).
TEST(KernelDescription, SupportHoldsForEveryShape) {
  const std::vector<core::Settings> settings{exp1, gauss, stretched, rational, rational_general, step, ring};
  for (const core::KernelDescription& d : core::kernel_shapes) {
    // Compares addresses, so describe must return a reference to the table entry itself, not to a
    // copy, and no two entries may share a shape.
    EXPECT_EQ(&core::describe(d.shape), &d);
    EXPECT_EQ(core::shape_of_function(d.function), d.shape);
    for (const core::Settings& s : settings) {
      SCOPED_TRACE(std::string(d.name) + " width " + std::to_string(s.width));
      const core::Support support = d.support(s);
      // Skips settings that do not suit the shape. A bounded shape needs a positive inner edge,
      // since the loops below step by inner / 97 and could not advance on zero. Writing the test
      // as !(x > 0) also skips a NaN.
      if (support.bounded ? !(support.inner > 0.0) : !(s.alpha1 > 0.0 && s.alpha2 > 0.0)) continue;
      if (support.bounded) {
        EXPECT_EQ(d.decay, std::string());
        const double first = d.function(s, 0.0);
        const double second = d.function(s, support.inner);
        for (double u = 0.0; u < support.inner; u += support.inner / 97) EXPECT_EQ(d.function(s, u), first) << u;
        // The loop's steps need not land next to the edge, so the last double before it is checked
        // on its own.
        EXPECT_EQ(d.function(s, std::nextafter(support.inner, 0.0)), first);
        for (double u = support.inner; u < support.outer; u += support.inner / 97)
          EXPECT_EQ(d.function(s, u), second) << u;
        EXPECT_EQ(d.function(s, std::nextafter(support.outer, 0.0)), second);
        for (const double u : {support.outer, support.outer * 1.5, 1e300, std::numeric_limits<double>::infinity(), nan})
          EXPECT_EQ(d.function(s, u), 0.0) << u;
      } else {
        EXPECT_NE(d.decay, std::string());
        // Strictly positive at 1, but the loop below asks only for >= 0, because gauss underflows
        // to zero well before 200.
        EXPECT_GT(d.function(s, 1.0), 0.0);
        double previous = d.function(s, 0.0);
        for (double u = 0.01; u < 200.0; u *= 1.3) {
          const double k = d.function(s, u);
          EXPECT_GE(k, 0.0) << u;
          EXPECT_LE(k, previous) << u;
          previous = k;
        }
      }
    }
  }
}

// The shape a kernel names, at compile time and at run time.
static_assert(core::shape_of<core::kernel1> == core::KernelShape::kernel1);
static_assert(core::shape_of<core::kernel4> == core::KernelShape::kernel4);
static_assert(core::describe(core::KernelShape::kernel3).function == core::kernel3);

// Has the signature of a kernel but is not in the table, so the lookup by template argument and
// the one by pointer must both come back empty.
double not_a_shape(const core::Settings&, double) { return 1.0; }
static_assert(!core::shape_of<not_a_shape>.has_value());

TEST(KernelDescription, AnotherFunctionHasNoShape) {
  EXPECT_EQ(core::shape_of_function(not_a_shape), std::nullopt);
}

}  // namespace
