// The production chains sample their target, with every scale variant. For each
// coordinate, pooled over the five chains of a small fixed-seed run, E[x], E[x^2] and
// P(x < q) at three points q lie within 4 batch-means standard errors of the target's
// values: the standard normal's, or for ex2-change3 those of its two modes (E[x] = 5,
// E[x^2] = 51, P(x < q) = 0.25, 0.5, 0.75 at q = 0, 5, 10, each within 1e-20 of the
// mixture's). Chains that sample a wrong distribution fail that check: with a
// point-dependent scale, the chains without the Hastings correction of that scale; with
// a constant scale, for which the correction is void, the chains of a target whose sd is
// 1.2 in place of 1.
//
// The band. Each chain keeps its states after a burn-in of one tenth (the start lies
// far out, in [0, 15) or [0, 20) x [0, 20)) and is cut into 40 batches of 450 states,
// many times the autocorrelation time of these chains (a few to a few tens of steps),
// so the 200 batch means are nearly independent and z is nearly Student's t with 199
// degrees of freedom: P(|z| >= 4) is about 9e-5 per check (6e-5 for a normal z). The
// sound chains make 145 checks, 45 on the line and 100 on the plane, so a correct
// sampler fails this suite for at most about one seed in 75 (fewer: the variants
// without g of ex4-c1 and ex4-base, whose settings agree, run the same chains). With
// this seed the largest |z| of every variant lies between 1.3 and 2.4. (Over 60 other seeds, the 1800
// z-scores of the first 30 of these checks had a standard deviation of 1.04, and none
// reached 4.) The seed is fixed, so the outcome is too; a failure after a change means
// the change altered what the chains sample (or, with that small chance, only which
// states they visit: then try one other seed).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/rand48.hpp"
#include "programs/ex2-change3/definition.hpp"
#include "programs/ex4-base/definition.hpp"
#include "programs/ex4-c1/definition.hpp"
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
using Ex2 = ex2_change3::Definition;
using Ex4C3 = ex4_c3::Definition;
using Ex4C1 = ex4_c1::Definition;
using Ex4Base = ex4_base::Definition;

// The log ratio without the Hastings correction: the target's ratio alone, as if the
// proposal were symmetric. Wherever the scale varies with the point, the chains then
// sample another distribution than the target.
template <class Model>
double target_ratio(const std::array<double, Model::dimension>& x, const std::array<double, Model::dimension>& y,
                    double, double) {
  return Model::logpi(y) - Model::logpi(x);
}

// The log ratio of a target whose sd is 1.2 times the model's, for chains with a
// constant scale (whose Hastings correction is void): the chains sample that target.
template <class Model>
double wide_target_ratio(const std::array<double, Model::dimension>& x, const std::array<double, Model::dimension>& y,
                         double, double) {
  return (Model::logpi(y) - Model::logpi(x)) / 1.44;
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

// The experiment with the scale variant.
template <int D>
sampler::Experiment<D> scaled(sampler::Experiment<D> experiment, core::ScaleKind kind, double fixed = 0.0) {
  return sampler::with_scale(experiment, {.kind = kind, .fixed = fixed});
}

struct Statistic {
  std::string name;
  std::function<double(double)> f;
  double target;  // its expectation under the target
};

enum class Target { standard_normal, two_modes };

struct SamplerCase {
  std::string name;
  int coordinates;  // 1: "xlist" in every chain file; 2: "xlist1" and "xlist2"
  std::function<void()> run;  // the whole run, in the working directory
  Target target = Target::standard_normal;
};

void PrintTo(const SamplerCase& c, std::ostream* os) { *os << c.name; }

double standard_normal_cdf(double q) { return 0.5 * std::erfc(-q / std::sqrt(2.0)); }

Statistic below(double q, const std::string& shown) {
  return Statistic{"P(x < " + shown + ")", [q](double x) { return x < q ? 1.0 : 0.0; }, standard_normal_cdf(q)};
}

const std::vector<Statistic>& statistics(Target target) {
  static const std::vector<Statistic> standard_normal{
      {"E[x]", [](double x) { return x; }, 0.0},
      {"E[x^2]", [](double x) { return x * x; }, 1.0},
      below(-1.0, "-1"),
      below(0.0, "0"),
      below(1.5, "1.5"),
  };
  // The equal mixture of unit normals at 0 and 10.
  static const std::vector<Statistic> two_modes{
      {"E[x]", [](double x) { return x; }, 5.0},
      {"E[x^2]", [](double x) { return x * x; }, 51.0},
      {"P(x < 0)", [](double x) { return x < 0 ? 1.0 : 0.0; }, 0.25},
      {"P(x < 5)", [](double x) { return x < 5 ? 1.0 : 0.0; }, 0.5},
      {"P(x < 10)", [](double x) { return x < 10 ? 1.0 : 0.0; }, 0.75},
  };
  return target == Target::standard_normal ? standard_normal : two_modes;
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
    for (const Statistic& statistic : statistics(c.target)) {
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

TEST_P(HastingsChains, SampleTheirTargetWithinFourStandardErrors) {
  for (const Check& c : check(GetParam())) EXPECT_LT(std::fabs(c.z), 4.0) << c.label << ", z = " << c.z;
}

using core::ScaleKind;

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

// Every variant of the four programs compared on efficiency; fixed scales of 2.38 / sqrt(d)
// times the target's sd (about 5.1 for the two modes).
INSTANTIATE_TEST_SUITE_P(
    Variants, HastingsChains,
    testing::Values(
        SamplerCase{"norm1d_kernel3_14_without_g", 1,
                    sampled<Norm1d>(scaled(line(Norm1d::experiment), ScaleKind::without_g))},
        SamplerCase{"norm1d_kernel3_14_global", 1, sampled<Norm1d>(scaled(line(Norm1d::experiment), ScaleKind::global))},
        SamplerCase{"norm1d_kernel3_14_fixed", 1,
                    sampled<Norm1d>(scaled(line(Norm1d::experiment), ScaleKind::fixed, 2.38))},
        SamplerCase{"ex2_change3", 1, sampled<Ex2>(line(Ex2::experiment)), Target::two_modes},
        SamplerCase{"ex2_change3_without_g", 1, sampled<Ex2>(scaled(line(Ex2::experiment), ScaleKind::without_g)),
                    Target::two_modes},
        SamplerCase{"ex2_change3_global", 1, sampled<Ex2>(scaled(line(Ex2::experiment), ScaleKind::global)),
                    Target::two_modes},
        SamplerCase{"ex2_change3_fixed", 1, sampled<Ex2>(scaled(line(Ex2::experiment), ScaleKind::fixed, 12.1)),
                    Target::two_modes},
        SamplerCase{"ex4_c1", 2, sampled<Ex4C1>(plane(Ex4C1::experiment))},
        SamplerCase{"ex4_c1_without_g", 2, sampled<Ex4C1>(scaled(plane(Ex4C1::experiment), ScaleKind::without_g))},
        SamplerCase{"ex4_c1_global", 2, sampled<Ex4C1>(scaled(plane(Ex4C1::experiment), ScaleKind::global))},
        SamplerCase{"ex4_c1_fixed", 2, sampled<Ex4C1>(scaled(plane(Ex4C1::experiment), ScaleKind::fixed, 1.68))},
        SamplerCase{"ex4_base", 2, sampled<Ex4Base>(plane(Ex4Base::experiment))},
        SamplerCase{"ex4_base_without_g", 2,
                    sampled<Ex4Base>(scaled(plane(Ex4Base::experiment), ScaleKind::without_g))},
        SamplerCase{"ex4_base_global", 2, sampled<Ex4Base>(scaled(plane(Ex4Base::experiment), ScaleKind::global))},
        SamplerCase{"ex4_base_fixed", 2,
                    sampled<Ex4Base>(scaled(plane(Ex4Base::experiment), ScaleKind::fixed, 1.68))}),
    [](const auto& param_info) { return param_info.param.name; });

// The negative controls: the steep experiments' chains, same seed, without the
// correction (with the learned scale, or without g), and the constant-scale variants'
// chains of the target with sd 1.2. The check must fail, and by far: some |z| lies
// beyond 10 (with this seed, without the correction, 25 on the line and 20 on the
// plane, over 30 other seeds never below 19; without g 30 and 21; with sd 1.2, 24 to
// 31, all from E[x^2]). Which statistic shows the bias depends on
// the learned scale: E[x^2] and the tail probabilities where it is nearly symmetric,
// E[x] and P(x < 0) as well where it is lopsided; with sd 1.2, E[x^2] = 1.44.
class WrongChains : public testing::TestWithParam<SamplerCase> {};

TEST_P(WrongChains, FailTheSameCheckByFar) {
  Check worst{"none", 0.0};
  for (const Check& c : check(GetParam()))
    if (std::fabs(c.z) > std::fabs(worst.z)) worst = c;
  EXPECT_GT(std::fabs(worst.z), 10.0) << "largest: " << worst.label << ", z = " << worst.z;
}

INSTANTIATE_TEST_SUITE_P(
    SmallRuns, WrongChains,
    testing::Values(SamplerCase{"norm1d_kernel3_14_steep", 1,
                                sampled<Norm1d, &target_ratio<Norm1d::Model>>(steep(line(Norm1d::experiment)))},
                    SamplerCase{"ex4_c3_steep", 2, sampled<Ex4C3, &target_ratio<Ex4C3::Model>>(steep(plane(Ex4C3::experiment)))},
                    SamplerCase{"norm1d_kernel3_14_steep_without_g", 1,
                                sampled<Norm1d, &target_ratio<Norm1d::Model>>(
                                    scaled(steep(line(Norm1d::experiment)), ScaleKind::without_g))},
                    SamplerCase{"ex4_c1_without_g", 2,
                                sampled<Ex4C1, &target_ratio<Ex4C1::Model>>(
                                    scaled(plane(Ex4C1::experiment), ScaleKind::without_g))},
                    SamplerCase{"norm1d_kernel3_14_global_wide", 1,
                                sampled<Norm1d, &wide_target_ratio<Norm1d::Model>>(
                                    scaled(line(Norm1d::experiment), ScaleKind::global))},
                    SamplerCase{"norm1d_kernel3_14_fixed_wide", 1,
                                sampled<Norm1d, &wide_target_ratio<Norm1d::Model>>(
                                    scaled(line(Norm1d::experiment), ScaleKind::fixed, 2.38))},
                    SamplerCase{"ex4_base_global_wide", 2,
                                sampled<Ex4Base, &wide_target_ratio<Ex4Base::Model>>(
                                    scaled(plane(Ex4Base::experiment), ScaleKind::global))},
                    SamplerCase{"ex4_c1_fixed_wide", 2,
                                sampled<Ex4C1, &wide_target_ratio<Ex4C1::Model>>(
                                    scaled(plane(Ex4C1::experiment), ScaleKind::fixed, 1.68))}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
