#include "plane/certified/certified_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "certified/avx2.hpp"
#include "core/numeric.hpp"
#include "core/rand48.hpp"
#include "plane/certified/fast_points.hpp"
#include "tests/support/floating_point_mode.hpp"
#include "tests/support/planar_record.hpp"

namespace {

using plane::FastStatus;
using certified::Evaluation;
using plane::GridModel;

std::string f(double value) {
  char text[400];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

using core::same_bits;

// ------------------------------- print_safe ---------------------------------------

struct IntervalCase {
  std::string name;
  double lo, hi;
  bool safe;
};

void PrintTo(const IntervalCase& c, std::ostream* os) { *os << c.name; }

class PrintSafeTable : public testing::TestWithParam<IntervalCase> {};

// 1/128 = 0.0078125 is a double lying exactly on a "%f" rounding boundary; 5e-7 is the
// boundary between "0.000000" and "0.000001".
const double midpoint = 0.0078125;

TEST_P(PrintSafeTable, Decides) {
  const IntervalCase& c = GetParam();
  EXPECT_EQ(plane::print_safe(c.lo, c.hi), c.safe);
  if (c.safe) {  // the claim itself: every double in the interval prints alike
    const std::string expected = f(c.lo);
    EXPECT_EQ(f(c.hi), expected);
    EXPECT_EQ(f(std::nextafter(c.lo, c.hi)), expected);
    EXPECT_EQ(f(std::nextafter(c.hi, c.lo)), expected);
    EXPECT_EQ(f(c.lo + (c.hi - c.lo) / 2), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Intervals, PrintSafeTable,
    testing::Values(
        IntervalCase{"at_boundary", midpoint, midpoint, false},
        IntervalCase{"holds_boundary", midpoint - 1e-15, midpoint + 1e-15, false},
        IntervalCase{"just_under_boundary", midpoint - 2e-15, midpoint - 1e-15, true},
        IntervalCase{"just_over_boundary", midpoint + 1e-15, midpoint + 2e-15, true},
        IntervalCase{"one_ulp_under_boundary", std::nextafter(midpoint, 0.0),
                     std::nextafter(midpoint, 0.0), false},
        IntervalCase{"wide_within_one_string", 0.0078121, 0.0078124, true},
        IntervalCase{"zero_boundary_inside", 4.9e-7, 5.1e-7, false},
        IntervalCase{"just_below_zero_boundary", 4.0e-7, 4.9e-7, true},
        IntervalCase{"holds_zero", -1e-9, 1e-9, false},
        IntervalCase{"touches_zero_from_above", 0.0, 1e-9, false},
        IntervalCase{"touches_zero_from_below", -1e-9, -0.0, false},
        IntervalCase{"negative_zero_string", -4e-7, -1e-300, true},
        IntervalCase{"positive_zero_string", 1e-300, 4e-7, true},
        IntervalCase{"negative_boundary", -midpoint - 1e-15, -midpoint + 1e-15, false},
        IntervalCase{"negative_safe", -2.0000004, -2.0000003, true},
        IntervalCase{"large", 123456.1234562, 123456.1234563, true},
        IntervalCase{"too_large", 1e6, 1e6, false},
        IntervalCase{"reversed", 0.5, 0.4, false},
        IntervalCase{"not_a_number", std::nan(""), 1.0, false},
        IntervalCase{"infinite", 1.0, INFINITY, false}),
    [](const auto& param_info) { return param_info.param.name; });

// ------------------------------- real-shaped records ------------------------------

// A record of the real length and a coarse sample of the real grid (every 31st axis
// point of the 900, and the ends), so that the plain evaluation of every point stays
// quick.
class RealShapedRecord : public testing::TestWithParam<test_support::PlanarExperiment> {
 protected:
  static void SetUpTestSuite() {
    record_ = new test_support::PlanarRecord(test_support::synthetic_planar_record(10000, 2024, 1.7));
    const std::vector<double> axis = test_support::grid_axis(-30, 30, 15);
    axis_ = new std::vector<double>;
    for (std::size_t k = 0; k < axis.size(); k += 31) axis_->push_back(axis[k]);
    axis_->push_back(axis.back());
    // a few points inside the record's cloud, where g is largest
    for (double v : {-1.3, -0.2, 0.05, 0.9, 2.2}) axis_->push_back(v);
  }
  static void TearDownTestSuite() {
    delete record_;
    delete axis_;
  }

  void SetUp() override {
    const test_support::PlanarExperiment& e = GetParam();
    planar_.emplace(e, *record_);
    model_ = GridModel{e.kernel, e.settings, 1.37};
    view_ = planar_->view();
  }

  // The plain evaluation at every sample point, formed once per experiment.
  const std::vector<double>& plain_values() const {
    static std::map<std::string, std::vector<double>> cache;
    std::vector<double>& g = cache[GetParam().name];
    if (g.empty()) {
      g.resize(axis_->size() * axis_->size());
#pragma omp parallel for
      for (std::size_t p = 0; p < g.size(); ++p)
        g[p] = planar_->g(10000, (*axis_)[p / axis_->size()], (*axis_)[p % axis_->size()]);
    }
    return g;
  }

  static test_support::PlanarRecord* record_;
  static std::vector<double>* axis_;
  std::optional<test_support::PlanarModel> planar_;
  GridModel model_;
  plane::RecordView view_;
};

test_support::PlanarRecord* RealShapedRecord::record_ = nullptr;
std::vector<double>* RealShapedRecord::axis_ = nullptr;

// What a fast value claims about the plain double: counts the values that claim
// nothing.
void expect_claim_holds(const plane::FastValue& v, double exact, int& uncovered) {
  switch (v.status) {
    case FastStatus::bounded:
      EXPECT_LE(std::fabs(v.g - exact), v.bound + 0x1p-1074);
      if (v.sign != 0) {
        EXPECT_EQ(v.sign > 0, exact > 0);
      }
      break;
    case FastStatus::inactive:
      EXPECT_TRUE(exact == 0.0 && !std::signbit(exact));
      break;
    case FastStatus::equal:
      EXPECT_TRUE(same_bits(v.g, exact));
      break;
    case FastStatus::uncovered:
      ++uncovered;
      break;
  }
}

TEST_P(RealShapedRecord, FastValuesKeepTheirBounds) {
  if (!plane::fast_path_available(model_)) GTEST_SKIP() << "no AVX2 and FMA on this processor";
  const std::vector<double>& exact = plain_values();
  const std::size_t n = axis_->size();
  std::vector<double> a, b;
  for (std::size_t p = 0; p < exact.size(); ++p) {
    a.push_back((*axis_)[p / n]);
    b.push_back((*axis_)[p % n]);
  }
  std::vector<plane::FastValue> fast(exact.size());
  plane::fast_grid_values(model_, view_, 10000, a, b, fast);
  int uncovered = 0;
  for (std::size_t p = 0; p < exact.size(); ++p) {
    SCOPED_TRACE("point (" + std::to_string(a[p]) + ", " + std::to_string(b[p]) + ")");
    expect_claim_holds(fast[p], exact[p], uncovered);
  }
  // Only a step edge within about 1e-15 of a distance leaves a point uncovered.
  EXPECT_EQ(uncovered, 0);
}

// The single-point evaluation of accept tests, at the grid sample and at points far
// outside the record's cloud, where kernel1's terms underflow to zero one by one and
// then all together.
TEST_P(RealShapedRecord, PointValuesKeepTheirBounds) {
  if (!plane::fast_path_available(model_)) GTEST_SKIP() << "no AVX2 and FMA on this processor";
  const plane::FastPoints fast(model_, view_, 10000);
  ASSERT_TRUE(fast.available());
  const std::vector<double>& exact = plain_values();
  const std::size_t n = axis_->size();
  int uncovered = 0;
  for (std::size_t p = 0; p < exact.size(); ++p) {
    const double a = (*axis_)[p / n], b = (*axis_)[p % n];
    SCOPED_TRACE("point (" + std::to_string(a) + ", " + std::to_string(b) + ")");
    expect_claim_holds(fast.at(a, b), exact[p], uncovered);
  }
  for (const auto& [a, b] : std::vector<std::pair<double, double>>{
           {20, 50}, {50, 50}, {-120, 7}, {300, -300}, {1e4, 1e4}, {-1e8, 3}}) {
    SCOPED_TRACE("far point (" + std::to_string(a) + ", " + std::to_string(b) + ")");
    expect_claim_holds(fast.at(a, b), planar_->g(10000, a, b), uncovered);
  }
  EXPECT_LE(uncovered, 2);
}

TEST_P(RealShapedRecord, PrintedStringsMatchThePlainEvaluation) {
  const std::vector<double>& exact = plain_values();
  const std::size_t n = axis_->size();
  const plane::GridPoints axes{*axis_, *axis_};
  // The fast path as used, then with every bound inflated a millionfold so that many
  // points fall back: both must print exactly as the plain evaluation does.
  for (const double factor : {1.0, 1e6}) {
    SCOPED_TRACE("bound factor " + std::to_string(factor));
    std::vector<double> g(exact.size());
    const plane::CertifiedGridCounts counts =
        plane::printable_grid_g(model_, view_, 10000, axes, g, planar_->plain_g(10000),
                                 {.evaluation = Evaluation::certified, .bound_factor = factor});
    EXPECT_EQ(counts.points, static_cast<std::int64_t>(exact.size()));
    int mismatches = 0;
    for (std::size_t p = 0; p < exact.size(); ++p) {
      const double a = (*axis_)[p / n], b = (*axis_)[p % n];
      mismatches += f(g[p]) != f(exact[p]);
      mismatches += f(plane::sigma_from_g(model_.settings, model_.beta, g[p], a, b)) !=
                    f(plane::sigma_from_g(model_.settings, model_.beta, exact[p], a, b));
    }
    EXPECT_EQ(mismatches, 0);
    if (counts.vectorised && factor == 1.0) {
      // The bound is near 1e-10 relative, so a point falls back only when its value lies
      // that close to a rounding boundary or to zero: a small share.
      EXPECT_LT(counts.exact, counts.points / 10);
    }
  }
}

// An infinite bound factor leaves no value bounded: every point but the inactive ones
// (g_E = +0) and the step kernels' equal ones (g_F = g_E) falls back, and each value is
// then the plain double itself, also where the fallback skips the calls of zero terms.
TEST_P(RealShapedRecord, EveryFallbackIsThePlainDouble) {
  const std::vector<double>& exact = plain_values();
  std::vector<double> g(exact.size());
  plane::printable_grid_g(model_, view_, 10000, {*axis_, *axis_}, g, planar_->plain_g(10000),
                           {.evaluation = Evaluation::certified, .bound_factor = INFINITY});
  for (std::size_t p = 0; p < exact.size(); ++p) ASSERT_TRUE(same_bits(g[p], exact[p])) << p;
}

TEST_P(RealShapedRecord, ExactSwitchGivesThePlainDoubles) {
  const std::vector<double>& exact = plain_values();
  std::vector<double> g(exact.size());
  const plane::CertifiedGridCounts counts = plane::printable_grid_g(
      model_, view_, 10000, {*axis_, *axis_}, g, planar_->plain_g(10000), {.evaluation = Evaluation::exact});
  EXPECT_FALSE(counts.vectorised);
  EXPECT_EQ(counts.exact, counts.points);
  for (std::size_t p = 0; p < exact.size(); ++p) ASSERT_TRUE(same_bits(g[p], exact[p])) << p;
}

// Terms are left out only where the kernel lets them be: exactly zero terms of the step
// kernels, and exp(-u^2) terms far below the rest. exp(-u) and exp(-sqrt(u)) fall off too
// slowly over a cloud of this size to leave a cell out, and 1 / (1 + u) never does.
TEST_P(RealShapedRecord, TermsAreLeftOutWhereTheKernelAllows) {
  if (!plane::fast_path_available(model_)) GTEST_SKIP() << "no AVX2 and FMA on this processor";
  static const std::map<std::string, bool> leaves_out{
      {"ex4_c3_kernel1_root", false}, {"ex4_c1_kernel1", false}, {"ex4_run4_kernel1_square", true},
      {"ex4_kernel2_c2", false},      {"ex4_kernel2_c3", false}, {"ex4_kernel4_2", true},
      {"kernel3_planar_settings", true}};
  std::vector<double> g(axis_->size() * axis_->size());
  const plane::CertifiedGridCounts counts =
      plane::printable_grid_g(model_, view_, 10000, {*axis_, *axis_}, g, planar_->plain_g(10000));
  const std::int64_t every_term = counts.points * 10000;
  if (leaves_out.at(GetParam().name)) {
    EXPECT_LT(counts.terms, every_term);
  } else {
    EXPECT_EQ(counts.terms, every_term);
  }
}

INSTANTIATE_TEST_SUITE_P(PlanarKernels, RealShapedRecord, testing::ValuesIn(test_support::planar_experiments()),
                         [](const auto& param_info) { return param_info.param.name; });

// ------------------------------- planted values -----------------------------------

// One record entry at the grid point itself, kernel2 (K(0) = 1 exactly on both sides)
// and eta(0) = |target|: g is then the target exactly, and its bound is about 1e-15 of
// it. Where the target sits on a rounding boundary or the bound reaches zero, the
// point must fall back; elsewhere the fast value is printed. Either way the strings
// equal the plain evaluation's.
struct PlantedCase {
  std::string name;
  double target;
  bool falls_back;
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

class PlantedValue : public testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedValue, FallsBackExactlyAtBoundaries) {
  const PlantedCase& c = GetParam();
  const GridModel model{core::kernel2, {.alpha1 = 1, .alpha2 = 1, .bn = 1, .C = 0.1, .ggamma = 1}, 0.0};
  if (!plane::fast_path_available(model)) GTEST_SKIP() << "no AVX2 and FMA on this processor";
  const std::vector<double> first{0.25}, second{-0.5};
  const double magnitude = std::fabs(c.target);
  core::StepTables tables(1, [magnitude](int) { return magnitude; }, 1.0);
  tables.set_sign(0, c.target < 0 ? -1 : 1);
  const plane::RecordView view{first, second, &tables};
  // The plain g of the one entry: K(pow(0, 0.5) / 1) * weight + (1 - eta) * 0.
  const auto one_entry = [&](double a, double b, const plane::ZeroTerms*) {
    return tables.step(0.0, 0, core::kernel2(model.settings, std::pow(core::sq(b - second[0]) + core::sq(a - first[0]), 0.5)));
  };
  const plane::PlainG plain = plane::point_by_point(one_entry);
  const double exact = one_entry(0.25, -0.5, nullptr);
  ASSERT_TRUE(same_bits(exact, c.target));
  std::vector<double> g(1);
  const plane::CertifiedGridCounts counts =
      plane::printable_grid_g(model, view, 1, {first, second}, g, plain);
  EXPECT_EQ(counts.exact, c.falls_back ? 1 : 0);
  EXPECT_EQ(f(g[0]), f(exact));
  EXPECT_EQ(f(plane::sigma_from_g(model.settings, model.beta, g[0], 0.25, -0.5)),
            f(plane::sigma_from_g(model.settings, model.beta, exact, 0.25, -0.5)));
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, PlantedValue,
    testing::Values(PlantedCase{"at_boundary", midpoint, true},
                    PlantedCase{"just_under_boundary", midpoint - 1e-13, false},
                    PlantedCase{"just_over_boundary", midpoint + 1e-13, false},
                    PlantedCase{"negative_at_boundary", -midpoint, true},
                    PlantedCase{"zero_boundary", 5e-7, true},
                    PlantedCase{"negative_zero_string", -3e-7, false},
                    PlantedCase{"negative_tiny", -1e-300, false},
                    PlantedCase{"subnormal_above_the_absolute_bound", 1e-320, false},
                    PlantedCase{"below_the_absolute_bound", 4e-323, true},
                    PlantedCase{"ordinary", 0.3141592653, false}),
    [](const auto& param_info) { return param_info.param.name; });

// ------------------------------- premises -----------------------------------------

// A small record of kernel2 (the rational kernel, no library call in the fast form)
// whose weights are eta(ii) = scale / (ii + 5)^0.5.
struct SmallRecord {
  explicit SmallRecord(double (*eta)(int), int size = 400)
      : record(test_support::synthetic_planar_record(size, 11, 1.7)),
        tables(size, eta, 1.0),
        view{record.first, record.second, &tables} {
    for (int ii = 0; ii < size; ++ii) tables.set_sign(ii, record.addsign[ii]);
  }
  double g(double a, double b) const {
    return core::recursion(tables, tables.size(), [&](int ii) {
      const double d2 = core::sq(b - record.second[ii]) + core::sq(a - record.first[ii]);
      return core::kernel2(model.settings, std::pow(d2, 0.5));
    });
  }
  plane::PlainG plain() const {
    return plane::point_by_point([this](double a, double b, const plane::ZeroTerms*) { return g(a, b); });
  }

  test_support::PlanarRecord record;
  core::StepTables tables;
  plane::RecordView view;
  GridModel model{core::kernel2, {.alpha1 = 1, .alpha2 = 1, .bn = 1, .C = 0.1, .ggamma = 1}, 0.2};
};

double root_eta(int ii) { return 1 / std::pow(ii + 5.0, 0.5); }
double tiny_eta(int ii) { return 1e-318 / std::pow(ii + 5.0, 0.5); }
double steep_eta(int) { return 0.9; }

// The grid values and the points anywhere from the fast path where the record meets
// its premises. Weights so small that the unrolled sum's coefficients are subnormal
// leave the points anywhere without a fast form (the grid's lanes, which read the
// weights and not the coefficients, keep theirs); products 0.1^(n - l) below 2^-1000
// leave both without one. Every grid value then comes from the plain evaluation, and
// prints as it does.
struct CoefficientCase {
  std::string name;
  double (*eta)(int);
  bool points_available;
  bool grid_vectorised;
};

void PrintTo(const CoefficientCase& c, std::ostream* os) { *os << c.name; }

class Coefficients : public testing::TestWithParam<CoefficientCase> {};

TEST_P(Coefficients, OutsideThePremisesFallBack) {
  const CoefficientCase& c = GetParam();
  const SmallRecord r(c.eta);
  if (!plane::fast_path_available(r.model)) GTEST_SKIP() << "no AVX2 and FMA on this processor";
  const int nn = r.tables.size();
  const plane::FastPoints points(r.model, r.view, nn);
  EXPECT_EQ(points.available(), c.points_available);
  const std::vector<double> axis{-3.0, -0.4, 0.0, 1.3, 2.7};
  std::vector<double> g(axis.size() * axis.size());
  const plane::CertifiedGridCounts counts = plane::printable_grid_g(r.model, r.view, nn, {axis, axis}, g, r.plain());
  EXPECT_EQ(counts.vectorised, c.grid_vectorised);
  if (!c.grid_vectorised) {
    EXPECT_EQ(counts.exact, counts.points);
  }
  for (std::size_t p = 0; p < g.size(); ++p)
    EXPECT_EQ(f(g[p]), f(r.g(axis[p / axis.size()], axis[p % axis.size()]))) << p;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Coefficients,
    testing::Values(CoefficientCase{"normal", root_eta, true, true},
                    CoefficientCase{"subnormal_coefficients", tiny_eta, false, true},
                    CoefficientCase{"subnormal_products", steep_eta, false, false}),
    [](const auto& param_info) { return param_info.param.name; });

// In another floating-point mode there is no fast path: no plan for the points
// anywhere, and every grid value from the plain evaluation. Back in the default mode
// both are there again.
class PlaneMode : public testing::TestWithParam<test_support::ModeCase> {};

TEST_P(PlaneMode, AnotherModeDisablesTheFastPath) {
  const SmallRecord r(root_eta);
  if (!certified::cpu_has_avx2()) GTEST_SKIP() << "no AVX2 and FMA on this processor";
  const int nn = r.tables.size();
  const std::vector<double> axis{-1.0, 0.5};
  std::vector<double> g(axis.size() * axis.size());
  {
    const test_support::ModeChange change(GetParam().set_bits, GetParam().rounding);
    EXPECT_FALSE(plane::fast_path_available(r.model));
    EXPECT_FALSE(plane::FastPoints(r.model, r.view, nn).available());
    const plane::CertifiedGridCounts counts =
        plane::printable_grid_g(r.model, r.view, nn, {axis, axis}, g, r.plain());
    EXPECT_FALSE(counts.vectorised);
    EXPECT_EQ(counts.exact, counts.points);
  }
  EXPECT_TRUE(plane::FastPoints(r.model, r.view, nn).available());
  EXPECT_TRUE(plane::printable_grid_g(r.model, r.view, nn, {axis, axis}, g, r.plain()).vectorised);
}

INSTANTIATE_TEST_SUITE_P(Modes, PlaneMode, testing::ValuesIn(test_support::changed_modes),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ------------------------------- the step kernels' edges --------------------------

// The plain g of a step kernel over a record with the given step sizes, from its own
// kernel on pow(d2, 0.5) / bn, and the grid's values beside it.
struct StepRecord {
  StepRecord(core::Kernel kernel, std::vector<double> x0, std::vector<double> x1, std::vector<int> signs,
             double (*eta)(int))
      : model{kernel, {.alpha1 = 1, .alpha2 = 1, .bn = 1, .C = 0.01, .ggamma = 2, .height = 0.5, .width = 5}, 0.3},
        first(std::move(x0)),
        second(std::move(x1)),
        tables(static_cast<int>(this->first.size()), eta, 1.0),
        view{this->first, this->second, &tables} {
    for (int ii = 0; ii < tables.size(); ++ii) tables.set_sign(ii, signs[ii]);
  }
  double g(double a, double b) const {
    return core::recursion(tables, tables.size(), [&](int ii) {
      const double d2 = core::sq(b - second[ii]) + core::sq(a - first[ii]);
      return model.kernel(model.settings, std::pow(d2, 0.5));
    });
  }
  plane::PlainG plain() const {
    return plane::point_by_point([this](double a, double b, const plane::ZeroTerms*) { return g(a, b); });
  }
  // The grid's values on the axes must be the plain doubles, bit for bit.
  plane::CertifiedGridCounts expect_plain_doubles(const std::vector<double>& a_axis,
                                                  const std::vector<double>& b_axis) const {
    std::vector<double> values(a_axis.size() * b_axis.size());
    const plane::CertifiedGridCounts counts =
        plane::printable_grid_g(model, view, tables.size(), {a_axis, b_axis}, values, plain());
    for (std::size_t p = 0; p < values.size(); ++p) {
      const double a = a_axis[p / b_axis.size()], b = b_axis[p % b_axis.size()];
      EXPECT_TRUE(same_bits(values[p], g(a, b)))
          << "(" << a << ", " << b << "): " << values[p] << " against " << g(a, b);
    }
    return counts;
  }

  GridModel model;
  std::vector<double> first, second;
  core::StepTables tables;
  plane::RecordView view;
};

struct EdgeCase {
  std::string name;
  core::Kernel kernel;
  double distance;  // of the planted state from the grid point (0, 0)
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class SupportEdge : public testing::TestWithParam<EdgeCase> {};

// One state at a distance from (0, 0) at or next to an edge of the support (width 5:
// the edges 5 and 10), among a cloud 40 away. The cell of the planted state is never
// taken as zero near an edge (its term may be 1, -0.5 or 0 there), so (0, 0) and its
// neighbours keep the plain doubles; the grid points far from everything leave every
// term out and are +0.
TEST_P(SupportEdge, TermsAtTheEdgeKeepThePlainDoubles) {
  const EdgeCase& c = GetParam();
  std::vector<double> first{c.distance}, second{0.0};
  std::vector<int> signs{1};
  for (int k = 0; k < 63; ++k) {
    first.push_back(40.0 + 0.1 * (k % 8));
    second.push_back(0.1 * (k / 8));
    signs.push_back(k % 3 == 0 ? -1 : 1);
  }
  const StepRecord r(c.kernel, first, second, signs, root_eta);
  if (!plane::fast_path_available(r.model)) GTEST_SKIP() << "no AVX2 and FMA on this processor";
  const std::vector<double> a_axis{-30.0, 0.0};
  const std::vector<double> b_axis{-30, -25, -20, -15, -10, -5, -0.5, 0.0, 0.5, 5, 10, 15, 20, 25, 30, 35};
  const plane::CertifiedGridCounts counts = r.expect_plain_doubles(a_axis, b_axis);
  EXPECT_LT(counts.terms, counts.points * r.tables.size() / 2) << "the zero terms are left out";
}

INSTANTIATE_TEST_SUITE_P(
    Edges, SupportEdge,
    testing::Values(EdgeCase{"ring_at_inner_edge", core::kernel4, 5.0},
                    EdgeCase{"ring_below_inner_edge", core::kernel4, std::nextafter(5.0, 0.0)},
                    EdgeCase{"ring_above_inner_edge", core::kernel4, std::nextafter(5.0, 10.0)},
                    EdgeCase{"ring_at_outer_edge", core::kernel4, 10.0},
                    EdgeCase{"ring_below_outer_edge", core::kernel4, std::nextafter(10.0, 0.0)},
                    EdgeCase{"ring_above_outer_edge", core::kernel4, std::nextafter(10.0, 20.0)},
                    EdgeCase{"ring_centre", core::kernel4, 0.0},
                    EdgeCase{"step_at_inner_edge", core::kernel3, 5.0},
                    EdgeCase{"step_at_outer_edge", core::kernel3, 10.0},
                    EdgeCase{"step_below_outer_edge", core::kernel3, std::nextafter(10.0, 0.0)},
                    EdgeCase{"step_above_outer_edge", core::kernel3, std::nextafter(10.0, 20.0)}),
    [](const auto& param_info) { return param_info.param.name; });

// A zero term is the step F' = o F only while V is never -0, which holds when every
// 1 - eta exceeds 1/2. Here it does not: one ring term of weight -2^-1074, then steps of
// eta 0.6 whose terms are zero. The plain side gives 0 * w + 0.4 * (-2^-1074) = (+0) +
// (-0) = +0; the product alone would be -0, printed "-0.000000". No term may be left out.
double tiny_first_eta(int ii) { return ii == 0 ? 0x1p-1074 : 0.6; }

TEST(StepKernelPremise, SmallOneMinusEtaLeavesNoTermOut) {
  for (const core::Kernel kernel : {core::kernel3, core::kernel4}) {
    const StepRecord r(kernel, {7.0, 50.0, 50.0, 50.1}, {0.0, 0.0, 0.1, 0.0}, {-1, 1, 1, 1}, tiny_first_eta);
    if (!plane::fast_path_available(r.model)) GTEST_SKIP() << "no AVX2 and FMA on this processor";
    ASSERT_TRUE(same_bits(r.g(0.0, 0.0), 0.0)) << "the fixture's plain value is +0";
    const std::vector<double> axis{0.0, 0.25};
    const plane::CertifiedGridCounts counts = r.expect_plain_doubles(axis, axis);
    EXPECT_EQ(counts.terms, counts.points * r.tables.size());
  }
}

}  // namespace
