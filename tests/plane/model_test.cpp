#include "plane/model.hpp"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/rand48.hpp"
#include "programs/ex4-base/definition.hpp"
#include "programs/ex4-c3/definition.hpp"
#include "programs/ex4-kernel2-c2/definition.hpp"
#include "programs/ex4-kernel2-c3/definition.hpp"
#include "programs/ex4-kernel4-2/definition.hpp"
#include "programs/ex4-run4/definition.hpp"
#include "sampler/experiment.hpp"
#include "tests/plane/small.hpp"

namespace {

using plane::LearnedScale;

TEST(PlanarModel, TargetAndRatio) {
  EXPECT_EQ(plane::logpi(0, 0), 0.0);
  EXPECT_EQ(plane::logpi(1, 1), -1.0);
  EXPECT_EQ(plane::logpi(-3, 4), -12.5);
  for (const double s : {0.25, 1.0, 36.0})
    EXPECT_EQ(plane::log_ratio(1.5, -2.0, 1.5, -2.0, s, s), 0.0) << "no move, ratio 0";
}

TEST(PlanarModel, StepSizesWithBothExponents) {
  EXPECT_DOUBLE_EQ(core::power_step(0, 0.5), 1 / std::sqrt(5.0));
  EXPECT_EQ(core::power_step(9995, 0.5), 0.01);
  EXPECT_DOUBLE_EQ(core::power_step(0, 0.8), std::pow(5.0, -0.8));
  EXPECT_EQ(sampler::beta_step(7), core::power_step(7, 0.5)) << "the beta step keeps 0.5";
}

// g from one record entry at the origin with addsign +1: a function of distance only.
struct SingleEntryCase {
  std::string name;
  literal::Experiment program;
  double xx1, xx2;
  double expected;
};

void PrintTo(const SingleEntryCase& c, std::ostream* os) { *os << c.name; }

template <core::Kernel K>
double g_from_entry_at_origin(const literal::Experiment& e, double xx1, double xx2) {
  LearnedScale<K> model(e.settings, e.eta_exponent, 1);
  model.append({0.0, 0.0}, +1, 1);
  return model.g(1, xx1, xx2);
}

double g_from_entry_at_origin(const literal::Experiment& e, double xx1, double xx2) {
  switch (e.kernel) {
    case literal::Experiment::Kernel::kernel1:
      return g_from_entry_at_origin<core::kernel1>(e, xx1, xx2);
    case literal::Experiment::Kernel::kernel2:
      return g_from_entry_at_origin<core::kernel2>(e, xx1, xx2);
    case literal::Experiment::Kernel::kernel3:
      return g_from_entry_at_origin<core::kernel3>(e, xx1, xx2);
    case literal::Experiment::Kernel::kernel4:
      return g_from_entry_at_origin<core::kernel4>(e, xx1, xx2);
  }
  return 0.0;
}

template <class D>
literal::Experiment of() {
  return test_plane::literal_of<D>(D::experiment);
}

class SingleEntry : public testing::TestWithParam<SingleEntryCase> {};

TEST_P(SingleEntry, G) {
  const SingleEntryCase& c = GetParam();
  EXPECT_EQ(g_from_entry_at_origin(c.program, c.xx1, c.xx2), c.expected);
}

const double eta05 = 1 / std::pow(5.0, 0.5);
const double eta08 = 1 / std::pow(5.0, 0.8);

INSTANTIATE_TEST_SUITE_P(
    Kernels, SingleEntry,
    testing::Values(
        // 1 / (1 + u) at distance 5: eta(0) / 6, at every point of the circle.
        SingleEntryCase{"rational_3_4", of<ex4_kernel2_c2::Definition>(), 3, 4, (1.0 / 6.0) * eta05},
        SingleEntryCase{"rational_5_0", of<ex4_kernel2_c2::Definition>(), 5, 0, (1.0 / 6.0) * eta05},
        SingleEntryCase{"rational_0_m5", of<ex4_kernel2_c2::Definition>(), 0, -5, (1.0 / 6.0) * eta05},
        SingleEntryCase{"rational_at_entry", of<ex4_kernel2_c2::Definition>(), 0, 0, eta05},
        // exp(-u^2): e^-1 at distance 1, e^-25 at distance 5.
        SingleEntryCase{"gaussian_1_0", of<ex4_run4::Definition>(), 1, 0, std::exp(-1.0) * eta05},
        SingleEntryCase{"gaussian_3_4", of<ex4_run4::Definition>(), 3, 4, std::exp(-25.0) * eta05},
        // exp(-u) and exp(-sqrt(u)) at distance 5 and 4.
        SingleEntryCase{"exponential_3_4", of<ex4_base::Definition>(), 3, 4, std::exp(-5.0) * eta05},
        SingleEntryCase{"stretched_0_4", of<ex4_c3::Definition>(), 0, 4, std::exp(-2.0) * eta05},
        // Bandwidth 10: distance 10 gives K(1) = 0.5, weighted by eta(0) / 10, eta with 0.8.
        SingleEntryCase{"bandwidth10_6_8", of<ex4_kernel2_c3::Definition>(), 6, 8, 0.5 * (eta08 / 10)},
        // The ring 5 <= u < 10 with eta exponent 0.8: nothing inside it or beyond it.
        SingleEntryCase{"ring_inside", of<ex4_kernel4_2::Definition>(), 3, 0, 0.0},
        SingleEntryCase{"ring_inner_edge", of<ex4_kernel4_2::Definition>(), 3, 4, eta08},
        SingleEntryCase{"ring_below_outer_edge", of<ex4_kernel4_2::Definition>(), 0, 9.999, eta08},
        SingleEntryCase{"ring_outer_edge", of<ex4_kernel4_2::Definition>(), 6, 8, 0.0}),
    [](const auto& param_info) { return param_info.param.name; });

// The distance is pow(..., 0.5), not sqrt: on a distance where the two differ, and the
// kernel exp(-u) shows it, g follows pow.
TEST(PlanarModel, DistanceIsTheLibraryPowerOneHalf) {
  const literal::Experiment e = of<ex4_base::Definition>();
  double xx = 0.0;
  for (double candidate = 3.0; candidate < 4.0; candidate += 0.0007) {
    const double d2 = core::sq(1.0) + core::sq(candidate);
    if (std::exp(-std::pow(d2, 0.5)) != std::exp(-std::sqrt(d2))) {
      xx = candidate;
      break;
    }
  }
  ASSERT_NE(xx, 0.0) << "no argument where pow and sqrt differ";
  const double d2 = core::sq(1.0) + core::sq(xx);
  EXPECT_EQ(g_from_entry_at_origin(e, xx, 1.0), std::exp(-std::pow(d2, 0.5)) * eta05);
}

// The plain g, written out: eta by pow at every term, the kernel by its formula.
double literal_g(const literal::Experiment& e, const plane::Record& r, int nn, double xx1,
                 double xx2) {
  const core::Settings& s = e.settings;
  auto K = [&](double xx) {
    const double abdif = std::fabs(xx);
    if (e.kernel == literal::Experiment::Kernel::kernel1)
      return std::exp(-std::pow(abdif, s.alpha1) / s.alpha2);
    if (e.kernel == literal::Experiment::Kernel::kernel2)
      return 1 / (std::pow(abdif, s.alpha2) * s.alpha1 + 1);
    return abdif >= s.width && s.width + s.width > abdif ? 1.0 : 0.0;
  };
  auto eta = [&](int ii) { return 1 / std::pow(ii + 5, e.eta_exponent); };
  double val = 0.0;
  for (int ii = 0; ii < nn; ii++) {
    const double abdif = std::pow(core::sq(xx2 - r.x(1)[ii]) + core::sq(xx1 - r.x(0)[ii]), 0.5);
    const double t1 = (1 - eta(ii)) * val;
    const double t2 = eta(ii) * r.addsign()[ii] / s.bn;
    val = K(abdif / s.bn) * t2 + t1;
  }
  return val;
}

// A record of normal states with random signs, each state repeated as a rejected
// iteration repeats it (70% of entries, and one run of 200 entries over several blocks of
// terms and threads' shares), and the points to evaluate g at: near the states, far away
// and on the record itself.
template <class D>
void expect_g_equals_literal() {
  constexpr int length = 1200;
  const literal::Experiment E = of<D>();
  LearnedScale<D::Model::kernel> model(E.settings, E.eta_exponent, length);
  core::Rand48 generator(20261231);
  double x1 = 0.0, x2 = 0.0;
  for (int n = 0; n < length; ++n) {
    const bool repeat = n > 0 && (generator.drand48() < 0.7 || (n >= 100 && n < 300));
    if (!repeat) {
      x1 = 2 * core::normal(generator);
      x2 = 2 * core::normal(generator);
    }
    model.append({x1, x2}, generator.drand48() < 0.4 ? 1 : -1, repeat ? 0 : 1);
  }
  // entry 99 starts a run that entries 100 to 299 repeat; entry 300 starts the next
  EXPECT_EQ(model.record().runs_below(100), model.record().runs_below(99) + 1);
  EXPECT_EQ(model.record().runs_below(300), model.record().runs_below(100));
  EXPECT_EQ(model.record().runs_below(301), model.record().runs_below(300) + 1);
  std::vector<std::array<double, 2>> points{
      {0, 0}, {30, 30}, {-29.9, 4.1}, {model.record().x(0)[7], model.record().x(1)[7]}};
  for (int k = 0; k < 40; ++k)
    points.push_back({6 * core::normal(generator), 6 * core::normal(generator)});

  std::vector<double> scratch(length);
  const int threads = omp_get_max_threads();
  for (const auto& p : points) {
    const double expected = literal_g(E, model.record(), length, p[0], p[1]);
    EXPECT_EQ(model.g(length, p[0], p[1]), expected) << p[0] << "," << p[1];
    for (const int t : {1, 3, 4}) {
      omp_set_num_threads(t);
      EXPECT_EQ(model.g_threaded(length, p[0], p[1], scratch, 1), expected) << t << " threads";
    }
    omp_set_num_threads(threads);
    double grown = 0.0;  // g(0, p), then one term at a time
    for (int nn = 0; nn < length; ++nn) grown = model.g_next(grown, nn, p[0], p[1]);
    EXPECT_EQ(grown, expected) << "g grown term by term";
  }
}

TEST(PlanarModel, GEqualsTheLiteralRecursionForEveryKernel) {
  expect_g_equals_literal<ex4_kernel2_c2::Definition>();
  expect_g_equals_literal<ex4_c3::Definition>();
  expect_g_equals_literal<ex4_base::Definition>();
  expect_g_equals_literal<ex4_kernel4_2::Definition>();
  expect_g_equals_literal<ex4_kernel2_c3::Definition>();
  expect_g_equals_literal<ex4_run4::Definition>();
}

TEST(PlanarModel, SigmaFromGInTheOrderOfTheFormula) {
  const core::Settings s = ex4_c3::Definition::experiment.settings;
  const double beta = 0.3, g = -0.2, xx1 = 1.25, xx2 = -2.5;
  double p = std::exp(beta);
  const double r = std::pow(core::sq(xx1) + core::sq(xx2), 0.5);
  p = std::pow(r * s.C + 1, s.ggamma) * p;
  EXPECT_EQ(plane::sigma_from_g(s, beta, g, xx1, xx2), std::exp(g) * p);
}

}  // namespace
