// The covariance scales: the recursion of the empirical covariance, the factors and the
// robust update as stated, and what the adaptation run learns on the correlated target
// (rho = 0.9): the covariance within its Monte Carlo error of the target's, and the
// robust factor's acceptance at 0.234.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/rand48.hpp"
#include "programs/ex4-c1/definition.hpp"
#include "sampler/covariance.hpp"
#include "sampler/run.hpp"
#include "tests/support/batch_means.hpp"

namespace {

namespace cov = sampler::covariance;
using Matrix = cov::Matrix<2>;

Matrix product(const Matrix& l) {  // l l^T
  Matrix a{};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) a[i][j] += l[i][k] * l[j][k];
  return a;
}

void expect_near(const Matrix& a, const Matrix& b, double tolerance) {
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(a[i][j], b[i][j], tolerance) << i << "," << j;
}

// The recursion against the two-pass covariance (divisor n - 1) of a few points far from
// the origin, where a sum of squares minus the squared mean would lose digits.
TEST(EmpiricalCovariance, IsTheTwoPassCovarianceOfThePast) {
  const std::vector<cov::Point<2>> points{{1e6 + 1, -3}, {1e6 - 2, 4}, {1e6 + 0.5, 1}, {1e6 + 3, -1}, {1e6, 2}};
  cov::EmpiricalCovariance<2> past;
  for (const auto& p : points) past.add(p);
  double m[2] = {0, 0};
  for (const auto& p : points)
    for (int i = 0; i < 2; ++i) m[i] += p[i] / points.size();
  Matrix expected{};
  for (const auto& p : points)
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) expected[i][j] += (p[i] - m[i]) * (p[j] - m[j]) / (points.size() - 1);
  EXPECT_EQ(past.count(), 5);
  EXPECT_NEAR(past.mean()[0], m[0], 1e-9);
  expect_near(past.covariance(), expected, 1e-9);
}

// The covariance scale's factor: s_d sqrt(1 + eps) I until the past holds more than
// `start` states, then L L^T = s_d^2 (Sigma + eps I).
TEST(CovarianceFactor, StartsFromTheInitialProposalThenFollowsThePast) {
  const sampler::CovarianceSettings settings{.epsilon = 0.01, .start = 3};
  const double sd2 = 2.38 * 2.38 / 2;
  cov::EmpiricalCovariance<2> past;
  for (const cov::Point<2>& p : {cov::Point<2>{0, 0}, {1, 2}, {-1, 0.5}}) past.add(p);
  expect_near(cov::learned_factor<2>(past, settings), cov::identity<2>(std::sqrt(sd2 * 1.01)), 1e-15);
  past.add({2, -1});
  Matrix expected = past.covariance();
  for (int i = 0; i < 2; ++i) {
    expected[i][i] += 0.01;
    for (int j = 0; j < 2; ++j) expected[i][j] *= sd2;
  }
  const Matrix l = cov::learned_factor<2>(past, settings);
  EXPECT_EQ(l[0][1], 0.0);
  expect_near(product(l), expected, 1e-12);
}

// The robust update: L' L'^T = L L^T + eta (alpha - 0.234) (L z)(L z)^T / |z|^2, so an
// acceptance above 0.234 widens the factor along L z, one below narrows it, one at 0.234
// leaves it, and so does a z of length 0.
TEST(RobustFactor, MovesAlongTheProposalTowardTheTargetAcceptance) {
  const Matrix l{{{1.5, 0}, {0.5, 0.8}}};
  const cov::Point<2> z{0.3, -1.2};
  const cov::Point<2> v = cov::times<2>(l, z);
  const double length2 = 0.3 * 0.3 + 1.2 * 1.2;
  for (const double alpha : {1.0, 0.0, 0.5}) {
    const double eta = 0.4;
    Matrix expected = product(l);
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) expected[i][j] += eta * (alpha - 0.234) * v[i] * v[j] / length2;
    expect_near(product(cov::robust_factor<2>(l, z, alpha, eta)), expected, 1e-14);
  }
  expect_near(cov::robust_factor<2>(l, z, 0.234, 1.0), l, 1e-15);
  EXPECT_EQ(cov::robust_factor<2>(l, {0, 0}, 1.0, 1.0), l);
  EXPECT_EQ(cov::robust_step(0, {.robust_step = 2, .robust_exponent = 0.75}), 1.0);
  EXPECT_EQ(cov::robust_step(15, {.robust_step = 2, .robust_exponent = 0.75}), 2 * std::pow(16.0, -0.75));
}

using Ex4C1 = ex4_c1::Definition;
using Model = Ex4C1::Model;
using CorrelatedRun = sampler::Run<Model, core::Rand48, &Model::log_ratio, targets::Correlated>;

sampler::Experiment<2> correlated(core::ScaleKind kind, int iterations) {
  sampler::Experiment<2> e = sampler::with_scale(Ex4C1::experiment, {.kind = kind});
  e.target = targets::Correlated{.rho = 0.9};
  e.sizes = {.iterations = iterations, .chains = 1, .chain_length = 1, .trials = 1};
  e.report_points = {};
  return e;
}

// The batch-means estimate of E[f(x1, x2)] over the adaptation run's states after a
// start-up of one tenth, in 40 batches.
template <class F>
test_support::BatchMeans over_trajectory(const CorrelatedRun& run, int iterations, F f) {
  const auto& record = run.scale().record();
  const int kept = iterations - iterations / 10;
  std::vector<double> values;
  for (int n = iterations - kept; n < iterations; ++n) values.push_back(f(record.x(0)[n], record.x(1)[n]));
  return test_support::batch_means({values}, 40);
}

// The learned covariance of 400000 adaptation iterations on the correlated target: each
// entry of Sigma (recovered from the factor, L L^T / s_d^2 - eps I) lies within 4
// batch-means standard errors of the target's, an error that the trajectory's own
// second moments estimate (the means are 0 within a few hundredths, whose square is far
// below that error).
TEST(CovarianceScale, LearnsTheCorrelatedTargetsCovarianceWithinItsMonteCarloError) {
  constexpr int iterations = 400000;
  const sampler::Experiment<2> e = correlated(core::ScaleKind::covariance, iterations);
  core::Rand48 generator;
  core::seedrand(generator, 20270102u);
  CorrelatedRun run(e, generator);
  run.adapt();
  const double sd2 = 2.38 * 2.38 / 2;
  Matrix sigma = product(run.factor());
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) sigma[i][j] /= sd2;
    sigma[i][i] -= e.covariance.epsilon;
  }
  const Matrix target{{{1.0, 0.9}, {0.9, 1.0}}};
  const test_support::BatchMeans errors[2][2] = {
      {over_trajectory(run, iterations, [](double a, double) { return a * a; }),
       over_trajectory(run, iterations, [](double a, double b) { return a * b; })},
      {over_trajectory(run, iterations, [](double a, double b) { return a * b; }),
       over_trajectory(run, iterations, [](double, double b) { return b * b; })}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      EXPECT_LT(errors[i][j].standard_error, 0.02) << "the error is the estimate's, not a wide band";
      EXPECT_LT(std::fabs(sigma[i][j] - target[i][j]), 4 * errors[i][j].standard_error)
          << i << "," << j << ": learned " << sigma[i][j];
    }
  // A covariance learned wrongly (the identity of the initial proposal, or the sum of
  // squares without the divisor) is far outside: the correlation alone is 0.9.
  EXPECT_GT(sigma[0][1], 0.8);
}

// The robust factor steers the adaptation run's acceptance to 0.234: over the second
// half of 40000 iterations it is within 0.02 of it, and the frozen factor's direction
// follows the target's (its covariance L L^T has correlation near 0.9).
TEST(RobustCovarianceScale, SteersTheAcceptanceToItsTarget) {
  constexpr int iterations = 40000;
  const sampler::Experiment<2> e = correlated(core::ScaleKind::covariance_robust, iterations);
  core::Rand48 generator;
  core::seedrand(generator, 20270102u);
  CorrelatedRun run(e, generator);
  run.adapt();
  const auto& record = run.scale().record();
  int moves = 0;
  for (int n = iterations / 2; n < iterations; ++n)
    if (record.x(0)[n] != record.x(0)[n - 1] || record.x(1)[n] != record.x(1)[n - 1]) ++moves;
  EXPECT_NEAR(moves / (iterations / 2.0), 0.234, 0.02);
  const Matrix a = product(run.factor());
  EXPECT_NEAR(a[0][1] / std::sqrt(a[0][0] * a[1][1]), 0.9, 0.05);
}

}  // namespace
