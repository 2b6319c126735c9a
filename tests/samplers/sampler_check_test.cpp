// The production chains sample their target. For each coordinate, pooled over the five
// chains of a small fixed-seed run, E[x], E[x^2] and P(x < q) at q = -1, 0, 1.5 lie
// within 4 batch-means standard errors of the standard normal's values. The same chains
// with the Hastings correction of the point-dependent scale left out of their ratio
// fail that check.
//
// The band. Each chain keeps its states after a burn-in of one tenth (the start lies
// far out, in [0, 15) or [0, 20) x [0, 20)) and is cut into 40 batches of 450 states,
// many times the autocorrelation time of these chains (a few to a few tens of steps),
// so the 200 batch means are nearly independent and z is nearly Student's t with 199
// degrees of freedom: P(|z| >= 4) is about 9e-5 per check (6e-5 for a normal z). The
// sound chains make 30 checks, 10 on the line and 20 on the plane, so a correct sampler
// fails this suite for about one seed in 370. (Over 60 other seeds, the 1800 z-scores
// of these checks had a standard deviation of 1.04, and none reached 4.) The seed is
// fixed, so the outcome is too; a failure after a change means the change altered what
// the chains sample (or, with that small chance, only which states they visit: then
// try one other seed).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/rand48.hpp"
#include "programs/ex4-c3/definition.hpp"
#include "programs/norm1d-kernel3-14/definition.hpp"
#include "sampler/program.hpp"
#include "tests/support/batch_means.hpp"
#include "tests/support/files.hpp"
#include "tests/plane/small.hpp"

namespace {

using test_support::BatchMeans;
using test_support::TemporaryDirectory;
using test_support::WorkingDirectory;

constexpr std::uint32_t seed = 20261231;
constexpr int chain_length = 20000;
constexpr int burn_in = chain_length / 10;
constexpr int batches_per_chain = 40;

using Norm1d = norm1d_kernel3_14::Definition;
using Ex4C3 = ex4_c3::Definition;

// The log ratio without the Hastings correction: the target's ratio alone, as if the
// proposal were symmetric. Wherever the scale varies with the point, the chains then
// sample another distribution than the target.
template <class Model>
double target_ratio(const std::array<double, Model::dimension>& x, const std::array<double, Model::dimension>& y,
                    double, double) {
  return Model::logpi(y) - Model::logpi(x);
}

// The program's experiment with a short adaptation run and long enough chains.
sampler::Experiment<1> line(sampler::Experiment<1> experiment) {
  experiment.sizes.iterations = 1000;
  experiment.sizes.chain_length = chain_length;
  experiment.sizes.trials = 100;
  return experiment;
}

// The program's experiment with a short adaptation run, a coarse table over a square
// that the chains' proposals seldom leave (each step outside walks the whole record), a
// small grid window and long enough chains.
sampler::Experiment<2> plane(sampler::Experiment<2> experiment) {
  experiment.sizes = {.iterations = 300, .chains = 5, .chain_length = chain_length, .trials = 100};
  experiment.table = {.origin = -10.0, .spacing = 0.5, .cells = 40};
  experiment.window = test_plane::small_window;
  return experiment;
}

// A tail factor (1 + r)^2 in place of the program's: over the target's bulk, r < 3,
// the scale varies sixteenfold, so leaving out the correction biases the chains by
// many standard errors.
template <int D>
sampler::Experiment<D> steep(sampler::Experiment<D> experiment) {
  experiment.settings.C = 1;
  return experiment;
}

// The whole run of the program's kind with the experiment and the chains' ratio.
template <class Definition,
          sampler::LogRatio<typename Definition::Model> ratio = &Definition::Model::log_ratio>
std::function<void()> sampled(const sampler::Experiment<Definition::Model::dimension>& experiment) {
  return [experiment] { sampler::run_program<Definition, ratio>(experiment, seed); };
}

struct SamplerCase {
  std::string name;
  int coordinates;  // 1: "xlist" in every chain file; 2: "xlist1" and "xlist2"
  std::function<void()> run;  // the whole run, in the working directory
};

void PrintTo(const SamplerCase& c, std::ostream* os) { *os << c.name; }

struct Statistic {
  std::string name;
  std::function<double(double)> f;
  double target;  // its expectation under the standard normal
};

double standard_normal_cdf(double q) { return 0.5 * std::erfc(-q / std::sqrt(2.0)); }

Statistic below(double q, const std::string& shown) {
  return Statistic{"P(x < " + shown + ")", [q](double x) { return x < q ? 1.0 : 0.0; }, standard_normal_cdf(q)};
}

const std::vector<Statistic>& statistics() {
  static const std::vector<Statistic> all{
      {"E[x]", [](double x) { return x; }, 0.0},
      {"E[x^2]", [](double x) { return x * x; }, 1.0},
      below(-1.0, "-1"),
      below(0.0, "0"),
      below(1.5, "1.5"),
  };
  return all;
}

struct Check {
  std::string label;  // coordinate and statistic
  double z;
};

// The z-score of every statistic of every coordinate, in the order coordinate, then
// statistic. Each is recorded as a test property.
std::vector<Check> check(const SamplerCase& c) {
  TemporaryDirectory folder;
  std::vector<std::vector<std::vector<double>>> chains(c.coordinates);  // [coordinate][chain]
  {
    WorkingDirectory cwd(folder.path());
    testing::internal::CaptureStdout();
    c.run();
    testing::internal::GetCapturedStdout();
    for (int k = 1; k <= 5; ++k) {
      const auto vectors = test_support::read_r_vectors("xlist" + std::to_string(k));
      for (int d = 0; d < c.coordinates; ++d) {
        const std::vector<double>& states =
            vectors.at(c.coordinates == 1 ? "xlist" : "xlist" + std::to_string(d + 1));
        EXPECT_EQ(static_cast<int>(states.size()), chain_length);
        chains[d].emplace_back(states.begin() + burn_in, states.end());
      }
    }
  }
  std::vector<Check> checks;
  for (int d = 0; d < c.coordinates; ++d) {
    for (const Statistic& statistic : statistics()) {
      std::vector<std::vector<double>> values;
      for (const std::vector<double>& chain : chains[d]) {
        std::vector<double>& v = values.emplace_back();
        for (const double x : chain) v.push_back(statistic.f(x));
      }
      const BatchMeans estimate = test_support::batch_means(values, batches_per_chain);
      std::string label = "x";
      label += std::to_string(d + 1);
      label += ' ';
      label += statistic.name;
      const double z = test_support::z_score(estimate, statistic.target);
      testing::Test::RecordProperty(label, std::to_string(z));
      checks.push_back(Check{label + ": " + std::to_string(estimate.mean) + " +- " +
                                 std::to_string(estimate.standard_error) + " against " +
                                 std::to_string(statistic.target),
                             z});
    }
  }
  return checks;
}

class HastingsChains : public testing::TestWithParam<SamplerCase> {};

TEST_P(HastingsChains, SampleTheStandardNormalWithinFourStandardErrors) {
  for (const Check& c : check(GetParam())) EXPECT_LT(std::fabs(c.z), 4.0) << c.label << ", z = " << c.z;
}

INSTANTIATE_TEST_SUITE_P(
    SmallRuns, HastingsChains,
    testing::Values(
        SamplerCase{"norm1d_kernel3_14", 1,
                    sampled<Norm1d>(line(Norm1d::experiment))},
        SamplerCase{"norm1d_kernel3_14_steep", 1,
                    sampled<Norm1d>(steep(line(Norm1d::experiment)))},
        SamplerCase{"ex4_c3", 2, sampled<Ex4C3>(plane(Ex4C3::experiment))},
        SamplerCase{"ex4_c3_steep", 2, sampled<Ex4C3>(steep(plane(Ex4C3::experiment)))}),
    [](const auto& param_info) { return param_info.param.name; });

// The negative control: the steep experiments' chains, same seed, without the
// correction. The check must fail, and by far: some |z| lies beyond 10 (with this seed
// 25 on the line and 20 on the plane; over 30 other seeds never below 19). Which
// statistic shows the bias depends on the learned scale: E[x^2] and the tail
// probabilities where it is nearly symmetric, E[x] and P(x < 0) as well where it is
// lopsided.
class UncorrectedChains : public testing::TestWithParam<SamplerCase> {};

TEST_P(UncorrectedChains, FailTheSameCheckByFar) {
  Check worst{"none", 0.0};
  for (const Check& c : check(GetParam()))
    if (std::fabs(c.z) > std::fabs(worst.z)) worst = c;
  EXPECT_GT(std::fabs(worst.z), 10.0) << "largest: " << worst.label << ", z = " << worst.z;
}

INSTANTIATE_TEST_SUITE_P(
    SmallRuns, UncorrectedChains,
    testing::Values(SamplerCase{"norm1d_kernel3_14_steep", 1,
                                sampled<Norm1d, &target_ratio<Norm1d::Model>>(steep(line(Norm1d::experiment)))},
                    SamplerCase{"ex4_c3_steep", 2, sampled<Ex4C3, &target_ratio<Ex4C3::Model>>(steep(plane(Ex4C3::experiment)))}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
