// What --set and --scale make of a program's experiment: each setting family changes its
// field and nothing else, every value outside its range, malformed, unknown or not the
// program's is refused with a reason that names the setting (and its range), and a
// scale other than the learned one drops what reads g.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/cli.hpp"
#include "core/decimal.hpp"
#include "programs/ex2-change3/definition.hpp"
#include "programs/ex4-base/definition.hpp"
#include "programs/ex4-c1/definition.hpp"
#include "programs/ex4-kernel4-2/definition.hpp"
#include "programs/norm1d-kernel3-14/definition.hpp"
#include "sampler/memory.hpp"
#include "sampler/overrides.hpp"

namespace {

using Line = sampler::Experiment<1>;
using Plane = sampler::Experiment<2>;

// The value stays text, as it would come from the command line, and everything else keeps its
// default, so the scale is the learned one.
core::CommandLine setting(const std::string& name, const std::string& value) {
  core::CommandLine c;
  c.overrides.push_back({.name = name, .value = value});
  return c;
}

// Returns the reason for a refusal, or an empty string when the options are accepted, which is why
// the tests compare with "". The dimension of run comes from the Definition, so a Line passed for
// a program of the plane does not compile.
template <class Definition>
std::string configure(sampler::Experiment<Definition::Model::dimension>& run, const core::CommandLine& c) {
  // The absent settings, the target's sd and the kernel go in beside the experiment because the
  // answer depends on them: which names are refused as not the program's, the usual fixed scale,
  // and the bounds on bn and width.
  return sampler::configure(run, Definition::experiment, c, Definition::Model::absent_settings,
                           Definition::Model::target_sd, Definition::Model::kernel);
}

// --scale fixed without a value: the usual 2.38 / sqrt(d) times the target's sd, each the
// double of that expression; the run record names the scale it used.
TEST(UsualFixedScale, IsTheTextbookScaleOfEachTarget) {
  // One command line serves all three programs, so the differences between the scales below come
  // from the programs alone.
  core::CommandLine c;
  // Only the kind is given. The number is left out, so configure has to work it out from the
  // dimension and the target's sd.
  c.scale = {.kind = core::ScaleKind::fixed};
  Line line;
  ASSERT_EQ(configure<norm1d_kernel3_14::Definition>(line, c), "");
  // Dimension 1 and sd 1 give 2.38 itself. The comparison is exact, so a formula that rounds
  // differently fails here.
  EXPECT_EQ(line.scale.fixed, 2.38 / std::sqrt(1.0) * 1.0);
  Line two_modes;
  ASSERT_EQ(configure<ex2_change3::Definition>(two_modes, c), "");
  // The sd is written as a literal for an exact comparison, and the product is about 12.136. The
  // next check allows a few units in the last place and shows where the literal comes from: a
  // variance of 1 + 25 = 26.
  EXPECT_EQ(two_modes.scale.fixed, 2.38 * 5.0990195135927845);
  EXPECT_DOUBLE_EQ(two_modes.scale.fixed, 2.38 * std::sqrt(1.0 + 25.0)) << "the mixture's sd";
  Plane plane;
  ASSERT_EQ(configure<ex4_c1::Definition>(plane, c), "");
  // In the plane the divisor is sqrt(2), which gives about 1.683 for an sd of 1.
  EXPECT_EQ(plane.scale.fixed, 2.38 / std::sqrt(2.0));
  EXPECT_EQ(sampler::scale_name(plane.scale), "fixed=" + core::shortest(2.38 / std::sqrt(2.0)));
}

// One setting changed: the experiment equals the defined one with that field changed.
template <class Definition, class E>
void expect_only(const std::string& name, const std::string& value, void (*change)(E&)) {
  // ASSERT_EQ needs a function that returns void, and on failure it leaves this helper alone: the
  // calls after it in the test still run.
  E run;
  ASSERT_EQ(configure<Definition>(run, setting(name, value)), "") << name;
  E expected = Definition::experiment;
  // The change is a plain function pointer, so the lambdas passed in may capture nothing. Callers
  // name E explicitly (Line or Plane), because a lambda converts to the pointer only when E does
  // not have to be deduced from it.
  change(expected);
  // Field by field, so that a failure shows which field moved and under which setting. A field
  // missing from this list is not compared: a new setting needs its field added here, or a side
  // effect on it goes unnoticed.
  EXPECT_EQ(run.settings.alpha1, expected.settings.alpha1) << name;
  EXPECT_EQ(run.settings.alpha2, expected.settings.alpha2) << name;
  EXPECT_EQ(run.settings.bn, expected.settings.bn) << name;
  EXPECT_EQ(run.settings.beta, expected.settings.beta) << name;
  EXPECT_EQ(run.settings.C, expected.settings.C) << name;
  EXPECT_EQ(run.settings.ggamma, expected.settings.ggamma) << name;
  EXPECT_EQ(run.settings.height, expected.settings.height) << name;
  EXPECT_EQ(run.settings.width, expected.settings.width) << name;
  EXPECT_EQ(run.eta_exponent, expected.eta_exponent) << name;
  EXPECT_EQ(run.sizes.iterations, expected.sizes.iterations) << name;
  EXPECT_EQ(run.sizes.chains, expected.sizes.chains) << name;
  EXPECT_EQ(run.sizes.chain_length, expected.sizes.chain_length) << name;
  EXPECT_EQ(run.sizes.trials, expected.sizes.trials) << name;
  EXPECT_EQ(run.table.origin, expected.table.origin) << name;
  EXPECT_EQ(run.table.spacing, expected.table.spacing) << name;
  EXPECT_EQ(run.table.cells, expected.table.cells) << name;
  // The window fields exist in an experiment even where the program refuses their settings, as
  // norm1d-kernel3-14 does with graphsp, so they are compared without a case for each program.
  EXPECT_EQ(run.window.graphsp, expected.window.graphsp) << name;
  EXPECT_EQ(run.window.graphleft, expected.window.graphleft) << name;
  EXPECT_EQ(run.window.graphright, expected.window.graphright) << name;
  EXPECT_EQ(run.window.graphbottom, expected.window.graphbottom) << name;
  EXPECT_EQ(run.window.graphtop, expected.window.graphtop) << name;
}

using Norm1d = norm1d_kernel3_14::Definition;
using Ex2 = ex2_change3::Definition;
using Ex4C1 = ex4_c1::Definition;

// Some values sit on a limit that is part of the range: C = 0 is accepted, where alpha1 = 0 is
// refused below, and eta_exponent = 1 is the highest allowed. The negative beta and ggamma show
// that these two may have either sign.
TEST(SettingFamilies, ModelSettingsChangeTheirFieldAlone) {
  expect_only<Norm1d, Line>("alpha1", "2", [](Line& e) { e.settings.alpha1 = 2; });
  expect_only<Norm1d, Line>("alpha2", "0.5", [](Line& e) { e.settings.alpha2 = 0.5; });
  expect_only<Norm1d, Line>("bn", "2.5", [](Line& e) { e.settings.bn = 2.5; });
  expect_only<Norm1d, Line>("beta", "-1", [](Line& e) { e.settings.beta = -1; });
  expect_only<Norm1d, Line>("C", "0", [](Line& e) { e.settings.C = 0; });
  expect_only<Norm1d, Line>("ggamma", "-0.5", [](Line& e) { e.settings.ggamma = -0.5; });
  expect_only<Norm1d, Line>("height", "0.25", [](Line& e) { e.settings.height = 0.25; });
  expect_only<Norm1d, Line>("width", "7", [](Line& e) { e.settings.width = 7; });
  expect_only<Norm1d, Line>("eta_exponent", "0.75", [](Line& e) { e.eta_exponent = 0.75; });
  expect_only<Ex4C1, Plane>("C", "0.1", [](Plane& e) { e.settings.C = 0.1; });
  expect_only<Ex4C1, Plane>("eta_exponent", "1", [](Plane& e) { e.eta_exponent = 1; });
}

// chain_length = 1 and trials = 10000000 are the two ends of the range from 1 to 10000000, both
// included.
TEST(SettingFamilies, SizesChangeTheirFieldAlone) {
  expect_only<Norm1d, Line>("iterations", "300", [](Line& e) { e.sizes.iterations = 300; });
  expect_only<Norm1d, Line>("chains", "2", [](Line& e) { e.sizes.chains = 2; });
  expect_only<Norm1d, Line>("chain_length", "1", [](Line& e) { e.sizes.chain_length = 1; });
  expect_only<Ex4C1, Plane>("trials", "10000000", [](Plane& e) { e.sizes.trials = 10000000; });
}

// Each window value must also pass the checks that involve other settings. For ex4-c1, graphbottom
// = -100 makes that axis 130 long, which at graphsp 15 is 130 * 15 = 1950 points, below the limit
// of 3000. table_cells = 2000 is the highest value for the plane, while the line goes up to
// 1000000.
TEST(SettingFamilies, WindowsChangeTheirFieldAlone) {
  expect_only<Norm1d, Line>("table_origin", "-60", [](Line& e) { e.table.origin = -60; });
  expect_only<Ex2, Line>("table_spacing", "0.02", [](Line& e) { e.table.spacing = 0.02; });
  expect_only<Ex4C1, Plane>("table_cells", "2000", [](Plane& e) { e.table.cells = 2000; });
  expect_only<Ex2, Line>("graphsp", "10", [](Line& e) { e.window.graphsp = 10; });
  expect_only<Ex2, Line>("graphleft", "-20", [](Line& e) { e.window.graphleft = -20; });
  expect_only<Ex4C1, Plane>("graphright", "10", [](Plane& e) { e.window.graphright = 10; });
  expect_only<Ex4C1, Plane>("graphbottom", "-100", [](Plane& e) { e.window.graphbottom = -100; });
  expect_only<Ex4C1, Plane>("graphtop", "31", [](Plane& e) { e.window.graphtop = 31; });
}

// One command line and the complete message it must be refused with. The reason is compared as a
// whole, so a change of wording or of a range in the sampler has to be repeated in the table
// below.
struct Refusal {
  std::string program;  // "line": norm1d-kernel3-14, "two_modes": ex2-change3, "plane": ex4-c1, ...
  std::vector<core::CommandLine::Override> overrides;
  std::string reason;
  core::ScaleKind scale = core::ScaleKind::learned;  // --scale, whose own settings come with it
};

// GoogleTest finds this by argument-dependent lookup and prints the program and reason for a
// failing case, in place of the bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.program << " " << r.reason; }

class Refusals : public testing::TestWithParam<Refusal> {};

// The program is a template argument of configure and the table gives it as a string, so each key
// needs its own branch, with a run of the right dimension.
TEST_P(Refusals, NameTheSettingAndItsRange) {
  const Refusal& r = GetParam();
  core::CommandLine c;
  c.overrides = r.overrides;
  // Set even for the rows that leave it at learned: the names a program accepts depend on the
  // scale, since cov_start and the robust settings belong to it only under their own scale.
  c.scale.kind = r.scale;
  if (r.program == "line") {
    Line run;
    EXPECT_EQ(configure<Norm1d>(run, c), r.reason);
  } else if (r.program == "two_modes") {
    Line run;
    EXPECT_EQ(configure<Ex2>(run, c), r.reason);
  } else if (r.program == "plane") {
    Plane run;
    EXPECT_EQ(configure<Ex4C1>(run, c), r.reason);
  } else if (r.program == "base") {
    Plane run;
    EXPECT_EQ(configure<ex4_base::Definition>(run, c), r.reason);
  } else {
    // Reached by "no_grid" and by any key not named above, so a new program needs its branch
    // before this one, or its rows run against ex4-kernel4-2.
    Plane run;
    EXPECT_EQ(configure<ex4_kernel4_2::Definition>(run, c), r.reason);
  }
}

// The value is quoted as typed and not as parsed: 1e9 stays 1e9, and an empty value shows as ''.
std::string invalid(const std::string& value, const std::string& name, const std::string& range) {
  return "invalid value '" + value + "' for setting '" + name + "': expected " + range;
}

// Worked numbers for the later rows. graphsp = 51 over a window 60 wide gives 51 * 60 = 3060
// points. The lowest bn against overflow is 2 * height / DBL_MAX: about 1.11e-308 for height 1 and
// a hundred times that for height 100. With width 5 the kernel reaches 10 * bn, so bn = 1e-17
// gives 1e-16, below the spacing 2.2e-16, while 2.24e-17 just passes it. Names are case-sensitive,
// hence Alpha1 is unknown, and a valid C does not save a command line whose next name is unknown.
INSTANTIATE_TEST_SUITE_P(
    Values, Refusals,
    testing::Values(
        Refusal{"line", {{"alpha1", "0"}}, invalid("0", "alpha1", "a number greater than 0 and at most 100")},
        Refusal{"line", {{"alpha2", "-1"}}, invalid("-1", "alpha2", "a number greater than 0 and at most 100")},
        Refusal{"line", {{"bn", "1001"}}, invalid("1001", "bn", "a number greater than 0 and at most 1000")},
        Refusal{"line", {{"beta", "50.5"}}, invalid("50.5", "beta", "a number from -50 to 50")},
        Refusal{"line", {{"C", "-0.01"}}, invalid("-0.01", "C", "a number from 0 to 1000")},
        Refusal{"line", {{"ggamma", "nan"}}, invalid("nan", "ggamma", "a number from -10 to 10")},
        Refusal{"line", {{"height", "0"}}, invalid("0", "height", "a number greater than 0 and at most 100")},
        Refusal{"line", {{"width", "1e9"}}, invalid("1e9", "width", "a number greater than 0 and at most 1000")},
        Refusal{"line", {{"eta_exponent", "1.5"}},
                invalid("1.5", "eta_exponent", "a number greater than 0 and at most 1")},
        Refusal{"line", {{"iterations", "0"}}, invalid("0", "iterations", "a whole number from 1 to 1000000")},
        Refusal{"line", {{"chains", "2.5"}}, invalid("2.5", "chains", "a whole number from 1 to 100")},
        Refusal{"line", {{"chain_length", "1e4"}},
                invalid("1e4", "chain_length", "a whole number from 1 to 10000000")},
        Refusal{"line", {{"trials", ""}}, invalid("", "trials", "a whole number from 1 to 10000000")},
        Refusal{"line", {{"table_spacing", "0"}},
                invalid("0", "table_spacing", "a number greater than 0 and at most 10000")},
        Refusal{"line", {{"table_cells", "1000001"}},
                invalid("1000001", "table_cells", "a whole number from 1 to 1000000")},
        Refusal{"line", {{"table_origin", "x"}}, invalid("x", "table_origin", "a number from -1000000 to 1000000")},
        Refusal{"plane", {{"table_cells", "2001"}}, invalid("2001", "table_cells", "a whole number from 1 to 2000")},
        Refusal{"plane", {{"graphsp", "0"}}, invalid("0", "graphsp", "a whole number from 1 to 1000")},
        Refusal{"plane", {{"graphtop", "1001"}}, invalid("1001", "graphtop", "a whole number from -1000 to 1000")},
        Refusal{"plane", {{"graphleft", "30"}}, "setting 'graphright' (30) must be greater than graphleft (30)"},
        Refusal{"plane", {{"graphtop", "-31"}}, "setting 'graphtop' (-31) must be greater than graphbottom (-30)"},
        Refusal{"plane", {{"graphsp", "51"}},
                "settings 'graphsp' and the grid window give 3060 grid points per axis: expected at most 3000"},
        Refusal{"two_modes", {{"C", "1"}}, "setting 'C' is not one of this program's"},
        Refusal{"two_modes", {{"eta_exponent", "0.5"}}, "setting 'eta_exponent' is not one of this program's"},
        Refusal{"two_modes", {{"graphbottom", "-1"}}, "setting 'graphbottom' is not one of this program's"},
        Refusal{"line", {{"graphsp", "10"}}, "setting 'graphsp' is not one of this program's"},
        Refusal{"base", {{"table_cells", "10"}}, "setting 'table_cells' is not one of this program's"},
        Refusal{"no_grid", {{"graphleft", "-10"}}, "setting 'graphleft' is not one of this program's"},
        // A covariance scale's settings, the program's only under that scale.
        Refusal{"line", {{"cov_start", "5"}}, "setting 'cov_start' is not one of this program's"},
        Refusal{"plane", {{"robust_step", "1"}}, "setting 'robust_step' is not one of this program's",
                core::ScaleKind::covariance},
        Refusal{"plane", {{"cov_epsilon", "1e-3"}}, "setting 'cov_epsilon' is not one of this program's",
                core::ScaleKind::covariance_robust},
        Refusal{"plane", {{"cov_epsilon", "0"}}, invalid("0", "cov_epsilon", "a number greater than 0 and at most 1000"),
                core::ScaleKind::covariance},
        Refusal{"line", {{"cov_start", "0"}}, invalid("0", "cov_start", "a whole number from 1 to 1000000"),
                core::ScaleKind::covariance},
        Refusal{"plane", {{"robust_exponent", "0.5"}},
                invalid("0.5", "robust_exponent", "a number greater than 0.5 and at most 1"),
                core::ScaleKind::covariance_robust},
        Refusal{"line", {{"robust_step", "1001"}}, invalid("1001", "robust_step", "a number greater than 0 and at most 1000"),
                core::ScaleKind::covariance_robust},
        // In range, but g's terms overflow (NaN g everywhere): the bound moves with height.
        Refusal{"line", {{"bn", "1e-320"}},
                "setting 'bn' (1e-320) is too small: the terms of g, K x eta / bn with |K| at most 1, would overflow "
                "a double and make g NaN; expected bn at least 1.1125369292536007e-308"},
        Refusal{"line", {{"bn", "2.3e-308"}, {"height", "100"}},
                "setting 'bn' (2.3e-308) is too small: the terms of g, K x eta / bn with |K| at most 100, would "
                "overflow a double and make g NaN; expected bn at least 1.1125369292536008e-306"},
        // In range, but every kernel term between two states apart is 0: the signed step
        // reaches 2 width bn, here 1e-16, or 2e-300 for any bn in range.
        Refusal{"line", {{"bn", "1e-17"}},
                "settings 'bn' (1e-17) and 'width' (5) leave g without effect: the kernel term K(d / bn) is 0 at "
                "every distance d of at least 2.220446049250313e-16 (the spacing of doubles at 1), so g is 0 but at "
                "the record's own states; expected bn at least 2.24e-17"},
        Refusal{"line", {{"width", "1e-300"}},
                "settings 'bn' (1) and 'width' (1e-300) leave g without effect: the kernel term K(d / bn) is 0 at "
                "every distance d of at least 2.220446049250313e-16 (the spacing of doubles at 1), so g is 0 but at "
                "the record's own states; expected a kernel that reaches further"},
        // The chains alone need 3052 MiB; memory_gib raises the limit (Sizes below).
        Refusal{"plane", {{"chains", "100"}, {"chain_length", "2000000"}},
                "the run needs about 3080 MiB (chains 3052 MiB, record 10 MiB, table 1 MiB, grid 13 MiB), more than "
                "memory_gib = 2 GiB: --set memory_gib=N raises the limit"},
        Refusal{"line", {{"memory_gib", "0"}}, invalid("0", "memory_gib", "a whole number from 1 to 1024")},
        Refusal{"line", {{"Alpha1", "1"}}, "unknown setting 'Alpha1'"},
        Refusal{"line", {{"C", "0.5"}, {"sizes", "1"}}, "unknown setting 'sizes'"}));

// The estimate of a run's memory against the arrays a run of that experiment holds, and
// the limit that refuses it.
TEST(Sizes, TheEstimateCountsWhatTheRunHoldsAndTheLimitCanBeRaised) {
  Plane run;
  core::CommandLine c;
  // The same chains that Refusals sees refused at 2 GiB. They take 3.2e9 bytes, just under 3 GiB,
  // so a limit of 4 lets them through.
  c.overrides = {{.name = "chains", .value = "100"}, {.name = "chain_length", .value = "2000000"},
                 {.name = "memory_gib", .value = "4"}};
  ASSERT_EQ(configure<Ex4C1>(run, c), "");
  const sampler::MemoryEstimate m = sampler::memory_estimate(run);
  // The factor std::uint64_t{100} comes first so that the whole product is computed in 64 bits:
  // 3200000000 does not fit a 32-bit int.
  EXPECT_EQ(m.chains, std::uint64_t{100} * 2 * 2000000 * 8) << "every chain's states, both coordinates";
  // 60 * 15 + 1 = 901 points on an axis, both ends counted. Two arrays of doubles make 12988816
  // bytes, the 13 MiB of the refusal message once rounded up.
  EXPECT_EQ(m.grid, std::uint64_t{2} * 901 * 901 * 8) << "g and sigma on the 901 x 901 grid of [-30, 30]^2 at 1/15";
  // Without a learned scale there is no table, grid or certified plan.
  c.scale = {.kind = core::ScaleKind::global};
  // The overrides are still in c, and memory_gib = 4 is still needed: the chains alone exceed 2
  // GiB under any scale.
  ASSERT_EQ(configure<Ex4C1>(run, c), "");
  const sampler::MemoryEstimate global = sampler::memory_estimate(run);
  // Both terms are unsigned, so nothing can cancel and a sum of 0 means that each is 0.
  EXPECT_EQ(global.table + global.grid, 0U);
  // What the two records have in common cancels in the difference. What remains is the plan of the
  // learned scale, one entry for each of the 10000 iterations.
  EXPECT_EQ(m.record - global.record, std::uint64_t{10000} * sampler::plane_plan_entry_bytes);
  // The work of the adaptation grows with the square of its length.
  EXPECT_EQ(sampler::adaptation_kernel_terms(1), 0U);
  // For n states the count is n(n - 1) / 2 + (n - 1), here 10000 * 9999 / 2 = 49995000 and 9999
  // more. A single state has no earlier one to compare with, hence the 0 above.
  EXPECT_EQ(sampler::adaptation_kernel_terms(10000), 49995000U + 9999U);
  // The longest adaptation that --set iterations accepts. Its count, about 5e11, is far beyond 32
  // bits, so the function must count in a wider type.
  EXPECT_EQ(sampler::adaptation_kernel_terms(1000000), 499999500000U + 999999U);
}

// The name serves twice: as the name of the test and as the text expected from scale_name, with an
// exception for fixed. The last three fields are what configure must derive from the scale.
struct VariantCase {
  std::string name;
  core::ScaleVariant scale;
  sampler::Curves curves;
  sampler::SamplingScale sampling;
  sampler::Trajectory trajectory;
};

void PrintTo(const VariantCase& v, std::ostream* os) { *os << v.name; }

class Variants : public testing::TestWithParam<VariantCase> {};

// The same program runs under each scale, so what differs in curves, sampling and trajectory
// follows from the scale alone.
TEST_P(Variants, KeepOnlyWhatTheirScaleReads) {
  const VariantCase& v = GetParam();
  core::CommandLine c;
  c.scale = v.scale;
  Line run;
  ASSERT_EQ(configure<Norm1d>(run, c), "");
  EXPECT_EQ(run.scale.kind, v.scale.kind);
  // Checked for the other kinds too: there the number must come through configure as the command
  // line had it, since the usual fixed scale is worked out for kind fixed only.
  EXPECT_EQ(run.scale.fixed, v.scale.fixed);
  EXPECT_EQ(run.curves, v.curves);
  EXPECT_EQ(run.sampling, v.sampling);
  EXPECT_EQ(run.trajectory, v.trajectory);
  // The name of a fixed scale carries its number, so it cannot equal the case's name as the others
  // do.
  EXPECT_EQ(sampler::scale_name(run.scale), v.name == "fixed" ? "fixed=2.38" : v.name);
}

using core::ScaleKind;
using sampler::Curves;
using sampler::SamplingScale;
using sampler::Trajectory;

// Only the learned scale has a g to tabulate, so the other rows have no curves and sample from the
// live scale. Fixed is also the one row without a trajectory, because it makes no adaptation run
// that could write one.
INSTANTIATE_TEST_SUITE_P(
    Scales, Variants,
    testing::Values(
        VariantCase{"learned", {}, Curves::table, SamplingScale::tabulated, Trajectory::written},
        VariantCase{"without-g", {ScaleKind::without_g}, Curves::none, SamplingScale::live, Trajectory::written},
        VariantCase{"global", {ScaleKind::global}, Curves::none, SamplingScale::live, Trajectory::written},
        VariantCase{"fixed", {ScaleKind::fixed, 2.38}, Curves::none, SamplingScale::live, Trajectory::not_written},
        VariantCase{"covariance", {ScaleKind::covariance}, Curves::none, SamplingScale::live, Trajectory::written},
        VariantCase{"covariance-robust", {ScaleKind::covariance_robust}, Curves::none, SamplingScale::live,
                    Trajectory::written}),
    [](const auto& param_info) {
      // GoogleTest allows only letters, digits and underscores in a parameterized test's name, so
      // without-g becomes without_g. The parameter is const, hence the copy.
      std::string name = param_info.param.name;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

TEST(Announcement, NamesTheScaleAndEveryChangedSettingWithItsDefinedValue) {
  core::CommandLine c;
  c.scale = {.kind = ScaleKind::fixed, .fixed = 1.5};
  // 0.50 is given and 0.5 expected, so the announcement prints the parsed number and not the typed
  // text.
  c.overrides = {{.name = "C", .value = "0.50"}, {.name = "chains", .value = "2"}};
  Line run;
  ASSERT_EQ(configure<Norm1d>(run, c), "");
  EXPECT_EQ(sampler::announcement(Norm1d::experiment, run, c.overrides),
            "Scale: fixed=1.5 (sigma = 1.5 everywhere; no adaptation run, its uniforms skipped).\n"
            "Settings: C = 0.5 (defined: 0.01), chains = 2 (defined: 5).\n");
  // With the learned scale and no overrides nothing is announced, not even an empty line.
  EXPECT_EQ(sampler::announcement(Norm1d::experiment, Norm1d::experiment, {}), "");

  // Assigning the whole scale also resets the 1.5 left from the fixed case; setting only the kind
  // would keep it.
  c.scale = {.kind = ScaleKind::covariance};
  c.overrides = {{.name = "cov_start", .value = "50"}};
  // run still holds the first configuration when it is passed in again. The text expected below
  // names cov_start alone, with neither C nor chains.
  ASSERT_EQ(configure<Norm1d>(run, c), "");
  EXPECT_EQ(sampler::announcement(Norm1d::experiment, run, c.overrides),
            "Scale: covariance (proposal N(x, s_d^2 (Sigma_n + eps I)), s_d = 2.38 / sqrt(1), Sigma_n the adaptation "
            "run's empirical covariance, used after cov_start = 50 states, eps = cov_epsilon = 1e-06; frozen for the "
            "chains; g and beta unused).\n"
            "Settings: cov_start = 50 (defined: 100).\n");
  c.scale = {.kind = ScaleKind::covariance_robust};
  // The exponent must show up twice, in the step formula and in the list of settings. With 0.75
  // the formula gives 2 * 2^-0.75 = 1.19 at n = 1, which is cut to 1, and 2 * 3^-0.75 = 0.88 at n
  // = 2. The defined value prints as 0.6666666666666666, the shortest text that gives back the
  // double of 2/3.
  c.overrides = {{.name = "robust_exponent", .value = "0.75"}};
  Plane plane;
  ASSERT_EQ(configure<Ex4C1>(plane, c), "");
  EXPECT_EQ(sampler::announcement(Ex4C1::experiment, plane, c.overrides),
            "Scale: covariance-robust (proposal x + S_n z, S_n lower triangular steered towards acceptance 0.234 "
            "with steps min(1, 2 (n + 1)^-0.75); frozen for the chains; g and beta unused).\n"
            "Settings: robust_exponent = 0.75 (defined: 0.6666666666666666).\n");
}

}  // namespace
