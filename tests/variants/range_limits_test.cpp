// Every value a command line may give at the limits of its range either is refused with
// a reason or gives finite scales: each real setting of the model at its lowest and
// highest value (the others as defined), in a short run on the line and in the plane
// with each kernel shape, and each target parameter from the smallest to the largest
// double it admits, with the usual fixed scale. A value that makes g NaN, or a target
// whose moments overflow, shows here as a scale that is not a positive finite double.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/cli.hpp"
#include "core/decimal.hpp"
#include "core/rand48.hpp"
#include "programs/ex1-kernel1/definition.hpp"
#include "programs/ex2-change3/definition.hpp"
#include "programs/ex4-c1/definition.hpp"
#include "programs/ex4-kernel2-c2/definition.hpp"
#include "programs/ex4-kernel4-2/definition.hpp"
#include "programs/norm1d-kernel3-14/definition.hpp"
#include "sampler/overrides.hpp"
#include "sampler/program.hpp"
#include "sampler/run.hpp"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

bool positive_finite(double x) { return std::isfinite(x) && x > 0; }

// A run of 300 iterations, its table at 20 cells a side in the plane, and no chains to
// speak of: the scales are those of the adaptation's record, wherever the table or the
// live scale gives them.
template <class Definition>
core::CommandLine short_run(const std::string& name, double value) {
  constexpr int D = Definition::Model::dimension;
  core::CommandLine c;
  c.overrides = {{.name = name, .value = core::shortest(value)},
                 {.name = "iterations", .value = "300"},
                 {.name = "chains", .value = "1"},
                 {.name = "chain_length", .value = "2"},
                 {.name = "trials", .value = "2"}};
  const auto& e = Definition::experiment;
  if (D == 2 && sampler::has_table(e)) c.overrides.push_back({.name = "table_cells", .value = "20"});
  return c;
}

// The scale at every tenth point of the table (or of [-50, 50] where there is none) on
// each axis and at the report points, after the adaptation run.
template <class Definition>
void expect_finite_scales(const sampler::Experiment<Definition::Model::dimension>& e, const std::string& what) {
  using M = typename Definition::Model;
  constexpr int D = M::dimension;
  core::Rand48 generator;
  core::seedrand(generator, 12345U);
  sampler::Run<M> run(e, generator);
  run.adapt();
  EXPECT_TRUE(std::isfinite(run.beta())) << what;
  if (sampler::has_table(e)) run.tabulate();
  std::vector<std::array<double, D>> points(e.report_points.begin(), e.report_points.end());
  const bool tabled = sampler::has_table(e);
  for (int i = 0; i <= 10; ++i) {
    const double x = tabled ? e.table.point(i * e.table.cells / 10) : -50 + 10.0 * i;
    std::array<double, D> p;
    p.fill(x);
    points.push_back(p);
  }
  for (const auto& p : points) {
    const double sigma = run.sampling_scale(p);
    EXPECT_TRUE(positive_finite(sigma)) << what << ": sigma = " << sigma << " at " << p[0];
  }
}

template <class Definition>
void expect_settings_at_their_limits_give_finite_scales() {
  using M = typename Definition::Model;
  constexpr int D = M::dimension;
  int runs = 0;
  for (const sampler::Setting<D>& s : sampler::settings_table<D>()) {
    // The sizes and windows shape the run, not the scale's formula.
    if (s.whole || s.name.starts_with("table_") ||
        !sampler::has_setting(Definition::experiment, s, M::absent_settings))
      continue;
    for (const double value : {s.lowest_excluded ? std::nextafter(s.lowest, infinity) : s.lowest, s.highest}) {
      const std::string what = std::string(Definition::info.name) + " " + std::string(s.name) + "=" +
                               core::shortest(value);
      sampler::Experiment<D> e;
      const std::string reason = sampler::configure(e, Definition::experiment, short_run<Definition>(std::string(s.name), value),
                                                    M::absent_settings, M::target_sd, M::kernel);
      if (!reason.empty()) {
        EXPECT_NE(reason.find(std::string(s.name)), std::string::npos) << what << ": " << reason;
        continue;
      }
      expect_finite_scales<Definition>(e, what);
      ++runs;
    }
  }
  EXPECT_GT(runs, 0);
}

TEST(RangeLimits, SettingsOnTheLine) {
  expect_settings_at_their_limits_give_finite_scales<norm1d_kernel3_14::Definition>();
  expect_settings_at_their_limits_give_finite_scales<ex1_kernel1::Definition>();
  expect_settings_at_their_limits_give_finite_scales<ex2_change3::Definition>();
}

TEST(RangeLimits, SettingsInThePlane) {
  expect_settings_at_their_limits_give_finite_scales<ex4_c1::Definition>();
  expect_settings_at_their_limits_give_finite_scales<ex4_kernel2_c2::Definition>();
  expect_settings_at_their_limits_give_finite_scales<ex4_kernel4_2::Definition>();
}

// Each parameter of each target of the program's dimension from the smallest double it
// admits to the largest, the others at their defaults: accepted, the target's density
// is a number at the origin, where the adaptation run starts, and the usual fixed scale
// is a positive finite double wherever the target has an sd.
template <class Definition>
void expect_target_parameters_give_finite_scales() {
  using M = typename Definition::Model;
  constexpr int D = M::dimension;
  using Targets = targets::Target<D>;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    const auto each = [&]<class T>(std::type_identity<T>) {
      for (const targets::Parameter& p : T::parameters) {
        std::vector<double> values{p.lowest_included ? p.lowest : std::nextafter(p.lowest, infinity),
                                   std::numeric_limits<double>::min(), 1e-300, 1e-150, 1e-10, 1, 1e10, 1e150, 1e300,
                                   std::numeric_limits<double>::max()};
        if (std::isfinite(p.highest)) values.push_back(std::nextafter(p.highest, -infinity));
        for (const double v : values) {
          if (!p.admits(v)) continue;
          const std::string what = std::string(T::name) + ":" + std::string(p.name) + "=" + core::shortest(v);
          core::CommandLine c;
          c.target = targets::Request{.name = std::string(T::name),
                                      .parameters = {{std::string(p.name), core::shortest(v)}}};
          sampler::Experiment<D> e;
          if (!sampler::configure(e, Definition::experiment, c, M::absent_settings, M::target_sd, M::kernel).empty())
            continue;
          const double at_origin = std::visit(
              [](const auto& t) {
                if constexpr (std::is_same_v<std::decay_t<decltype(t)>, targets::Defined>)
                  return 0.0;
                else
                  return t.logpi({});
              },
              e.target);
          EXPECT_FALSE(std::isnan(at_origin)) << what;
          c.scale = {.kind = core::ScaleKind::fixed};
          const std::string reason =
              sampler::configure(e, Definition::experiment, c, M::absent_settings, M::target_sd, M::kernel);
          if (reason.empty())
            EXPECT_TRUE(positive_finite(e.scale.fixed)) << what << ": fixed = " << e.scale.fixed;
          else
            EXPECT_NE(reason.find("usual fixed scale"), std::string::npos) << what << ": " << reason;
        }
      }
    };
    (each(std::type_identity<std::variant_alternative_t<I + 1, Targets>>{}), ...);
  }(std::make_index_sequence<std::variant_size_v<Targets> - 1>());
}

TEST(RangeLimits, TargetParameters) {
  expect_target_parameters_give_finite_scales<norm1d_kernel3_14::Definition>();
  expect_target_parameters_give_finite_scales<ex4_c1::Definition>();
}

}  // namespace
