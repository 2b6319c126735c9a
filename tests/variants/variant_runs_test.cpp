// Runs of the built programs with --scale, --set and --record, at small sizes set on the
// command line: every variant and override gives the same bytes with --exact, each
// setting family changes the files as it says, the variants share their chains' draws,
// every refused command line leaves nothing behind, and the record tells a complete run
// from an interrupted one and repeats a run seeded from the clock.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/cli.hpp"
#include "programs/ex2-change3/definition.hpp"
#include "programs/ex4-c1/definition.hpp"
#include "programs/ex4-kernel4-2/definition.hpp"
#include "programs/norm1d-kernel3-14/definition.hpp"
#include "tests/support/files.hpp"
#include "tests/support/process.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::read_r_vectors;
using test_support::run_program;
using test_support::split_lines;
using test_support::TemporaryDirectory;
using Arguments = std::vector<std::string>;

// Takes a by value, so the caller's list stays as it was and the result is a followed by b. The
// order matters to the tests that append a mode or a seed after a case's own arguments.
Arguments joined(Arguments a, const Arguments& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Small runs of each kind: a short adaptation, short chains, few trials, a coarse grid.
using Settings = std::map<std::string, std::string>;
// Values are kept as the text that goes on the command line. The map holds each name once, so a
// size and a change of the same name can't both reach the program.
const Settings line_sizes{{"iterations", "400"}, {"chain_length", "3000"}, {"trials", "300"}};
const Settings two_mode_sizes{{"iterations", "400"}, {"chain_length", "3000"}, {"trials", "300"}, {"graphsp", "5"}};
// At graphsp = 2 the plane's grid window [-30, 30] gives 60 * 2 = 120 points per axis, 14400 in
// all, against 900 per axis at the defined 15.
const Settings plane_sizes{{"iterations", "300"}, {"chain_length", "2000"}, {"trials", "200"}, {"graphsp", "2"}};
// The plane's sizes without graphsp, for ex4-kernel4-2, which refuses that setting as not its own
// and would exit before sampling.
const Settings no_grid_sizes{{"iterations", "300"}, {"chain_length", "2000"}, {"trials", "200"}};

// The arguments, then "--set NAME=VALUE" for each setting of the sizes and the changes
// (a change replaces the size of the same name).
Arguments with(Arguments arguments, Settings sizes, const Settings& changes = {}) {
  // sizes is a copy, so the shared constants are untouched. The changes must go in before the
  // arguments are built: trials = 4 over plane_sizes then yields one "--set trials=4" and no trace
  // of 200.
  for (const auto& [name, value] : changes) sizes[name] = value;
  for (const auto& [name, value] : sizes) arguments.insert(arguments.end(), {"--set", name + "=" + value});
  return arguments;
}

// name becomes part of the GoogleTest test name, so it must be unique in the suite and hold only
// letters, digits and underscores. That is why it is kept apart from the program's hyphenated
// name.
struct RunCase {
  std::string name;
  std::string program;
  Arguments arguments;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RunCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// Builds 38 cases: four programs times six scales, five with overrides, seven with a target, and
// two that combine a target with a scale or with changed settings. Every case passes --seed, since
// two runs seeded from the clock would differ whatever --exact does.
std::vector<RunCase> variant_cases() {
  // Each program is paired with sizes it accepts, because a setting that isn't the program's own
  // ends the run with status 2.
  const std::vector<std::pair<std::string, Settings>> programs{
      {"norm1d-kernel3-14", line_sizes},
      {"ex2-change3", two_mode_sizes},
      {"ex4-c1", plane_sizes},
      {"ex4-base", plane_sizes},
  };
  // First the part for the test name, then the value for --scale. They are separate because
  // "without-g" and "fixed=1.7" hold characters that a test name can't.
  const std::vector<std::pair<std::string, std::string>> scales{
      {"learned", "learned"}, {"without_g", "without-g"}, {"global", "global"}, {"fixed", "fixed=1.7"},
      {"covariance", "covariance"}, {"covariance_robust", "covariance-robust"}};
  std::vector<RunCase> cases;
  for (const auto& [program, sizes] : programs)
    for (const auto& [name, scale] : scales)
      cases.push_back({test_support::test_name(program) + "_" + name, program,
                       with({"--seed", "31", "--scale", scale}, sizes)});
  // Overrides that move the certified paths off their usual settings, the library
  // generator, and every setting family at once.
  cases.push_back({"ex1_kernel1_alpha1", "ex1-kernel1", with({"--seed", "5"}, line_sizes, {{"alpha1", "0.5"}})});
  // The window's left edge moves from its defined -50 to -10, so the grid, the scale table and bn
  // all change in one run.
  cases.push_back({"ex2_change3_bn_and_window", "ex2-change3",
                   with({"--seed", "5"}, two_mode_sizes, {{"bn", "2"}, {"graphleft", "-10"}, {"table_cells", "2500"}})});
  // eta_exponent is tried here because not every program has it: ex2-change3 refuses it, as the
  // refused lines below check.
  cases.push_back({"ex4_kernel4_2_exponent", "ex4-kernel4-2",
                   with({"--seed", "5"}, no_grid_sizes, {{"eta_exponent", "0.6"}, {"width", "3"}})});
  cases.push_back({"ex4_run4_fixed", "ex4-run4", with({"--seed", "5", "--scale", "fixed=1.2"}, plane_sizes)});
  cases.push_back({"ex4_kernel2_c2_settings", "ex4-kernel2-c2",
                   with({"--seed", "5"}, plane_sizes,
                        {{"alpha1", "2"}, {"alpha2", "0.5"}, {"ggamma", "2"}, {"C", "0.3"}, {"beta", "1"},
                         {"chains", "2"}, {"table_cells", "40"}})});
  // Every target, each on a program whose certified paths it takes far from the
  // standard normal's states: the live scale on the line (ex1-kernel1) and in the plane
  // (ex4-base), tables left by the chains (ex4-c1, ex4-kernel2-c2), the library generator,
  // a scale variant and changed settings with a target.
  const std::vector<std::tuple<std::string, std::string, std::string, Settings>> targets{
      {"norm1d_kernel3_14_student_t", "norm1d-kernel3-14", "student-t:df=1.5", line_sizes},
      {"ex1_kernel1_scale_mixture", "ex1-kernel1", "scale-mixture", line_sizes},
      {"ex2_change3_two_modes", "ex2-change3", "two-modes:separation=25", two_mode_sizes},
      {"ex4_base_ridge", "ex4-base", "ridge", plane_sizes},
      {"ex4_c1_funnel", "ex4-c1", "funnel", plane_sizes},
      {"ex4_kernel2_c2_mixture", "ex4-kernel2-c2", "mixture:separation=8", plane_sizes},
      {"ex4_run4_correlated", "ex4-run4", "correlated:rho=-0.95", plane_sizes},
  };
  // The target string carries its parameters after a colon, as in "student-t:df=1.5"; a bare name
  // such as "ridge" runs with the target's defaults.
  for (const auto& [name, program, target, sizes] : targets)
    cases.push_back({name, program, with({"--seed", "8", "--target", target}, sizes)});
  cases.push_back({"ex4_c1_funnel_global", "ex4-c1", with({"--seed", "8", "--target", "funnel", "--scale", "global"}, plane_sizes)});
  // The target is given in the attached form "--target=..." here and as two arguments in the cases
  // above, so both spellings are run.
  cases.push_back({"ex1_kernel1_student_t_settings", "ex1-kernel1",
                   with({"--seed", "8", "--target=student-t:df=3"}, line_sizes, {{"alpha1", "0.5"}, {"C", "0.1"}})});
  return cases;
}

// One test per case of variant_cases; the case holds the complete command line apart from --exact,
// which the shared helper is there to vary.
class ExactSwitch : public testing::TestWithParam<RunCase> {};

TEST_P(ExactSwitch, SameBytesWithAndWithoutIt) {
  test_support::expect_same_with_and_without_exact(GetParam().program, GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(Runs, ExactSwitch, testing::ValuesIn(variant_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

// What each variant writes, and that its chains start where the learned scale's do: the
// first state of every chain file comes from the same uniforms of the stream.
struct VariantFiles {
  // The text after --scale, which may carry a value, as in "fixed=2".
  std::string scale;
  // The complete set of names, compared for equality: an extra file fails the test as surely as a
  // missing one.
  std::set<std::string> files;
  std::string first_line;  // of the console, before the line of the changed settings
};

// Runs every variant with one seed on a program on the line and one in the plane, checks each
// run's files and console, and collects the chains' first states to compare once all six variants
// have run.
TEST(Variants, WriteTheirFilesAndShareTheChainsStarts) {
  const std::set<std::string> chains{"xlist1", "xlist2", "xlist3", "xlist4", "xlist5", "out"};
  std::set<std::string> with_trajectory = chains;
  // xvals holds the adaptation run's states, so "fixed" goes without it: that variant has no
  // adaptation run.
  with_trajectory.insert("xvals");
  std::set<std::string> learned = with_trajectory;
  // Only the learned scale writes g and sigma curves; the other variants must leave both files
  // out.
  learned.insert({"gvals", "sigvals"});
  // "learned" has to stay first, because its five starts are the reference for the others. Its
  // console opens with the settings line, as the defined scale prints no line of its own. The two
  // covariance texts are prefixes that stop before the numbers, so one text serves both programs.
  const std::vector<VariantFiles> variants{
      {"learned", learned, "Settings: chain_length = "},
      {"without-g", with_trajectory, "Scale: without-g (g left out of every scale; beta adapted as defined)."},
      {"global", with_trajectory, "Scale: global (sigma = exp(beta) everywhere; beta adapted as defined)."},
      {"fixed=2", chains, "Scale: fixed=2 (sigma = 2 everywhere; no adaptation run, its uniforms skipped)."},
      {"covariance", with_trajectory, "Scale: covariance (proposal N(x, s_d^2 (Sigma_n + eps I)), s_d = 2.38 / sqrt("},
      {"covariance-robust", with_trajectory,
       "Scale: covariance-robust (proposal x + S_n z, S_n lower triangular steered towards acceptance 0.234 with "
       "steps min(1, "},
  };
  for (const std::string program : {"norm1d-kernel3-14", "ex4-c1"}) {
    const bool line = program == "norm1d-kernel3-14";
    // Declared inside the program loop because starts are compared only within a program. It ends
    // with 6 * 5 = 30 values, variant by variant.
    std::vector<double> starts;
    for (const VariantFiles& v : variants) {
      // A new folder for each variant, so that the listing below shows only what this run wrote.
      TemporaryDirectory folder;
      const auto result =
          run_program(program, with({"--seed", "8", "--scale", v.scale}, line ? line_sizes : plane_sizes), folder.path());
      // A failed run ends the whole test here, before its files are read.
      ASSERT_EQ(result.exit_status, 0) << result.standard_error;
      EXPECT_EQ(test_support::file_names(folder.path()), v.files) << program << " " << v.scale;
      EXPECT_TRUE(result.standard_output.starts_with(v.first_line)) << program << " " << v.scale;
      // A chain file names its vector "xlist" on the line; in the plane it has one vector per
      // coordinate, and the first, "xlist1", is compared. at() throws on a missing name or an
      // empty chain, which fails the test.
      for (int k = 1; k <= 5; ++k)
        starts.push_back(read_r_vectors(folder.path() / ("xlist" + std::to_string(k))).at(line ? "xlist" : "xlist1").at(0));
    }
    // k % 5 is the chain and k / 5 the variant: k = 17 is the third chain of "fixed=2" and is held
    // against starts[2], the learned scale's third chain. The equality is exact, so a variant that
    // left the stream at another position would show. "fixed" has to skip the adaptation run's
    // uniforms for this to hold.
    for (std::size_t k = 5; k < starts.size(); ++k) EXPECT_EQ(starts[k], starts[k % 5]) << program << " start " << k;
  }
}

// A setting family and what it changes in the files of a small norm1d-kernel3-14,
// ex2-change3 or ex4-c1 run.
struct Effect {
  std::string name;
  std::string program;
  Settings changes;
  std::string file;
  // The vector's name inside the file, needed because a file can hold more than one: a planar
  // chain file has one for each coordinate.
  std::string vector;
  // Only the length is checked, not the values themselves.
  std::size_t values;  // in that vector
};

void PrintTo(const Effect& e, std::ostream* os) { *os << e.name; }

class SettingEffects : public testing::TestWithParam<Effect> {};

TEST_P(SettingEffects, ShowInTheFiles) {
  const Effect& e = GetParam();
  TemporaryDirectory folder;
  // Any program other than the two named falls through to line_sizes, so an effect on a new
  // program may need its own branch here.
  const Settings& sizes = e.program == "ex4-c1" ? plane_sizes : e.program == "ex2-change3" ? two_mode_sizes : line_sizes;
  // The changes override the sizes, so "iterations" runs 250 steps and not the 400 of line_sizes.
  const auto result = run_program(e.program, with({"--seed", "3"}, sizes, e.changes), folder.path());
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(read_r_vectors(folder.path() / e.file).at(e.vector).size(), e.values);
}

// The expected counts, traced: on the line (15 - (-5)) * 3 + 1 = 61 points; in the plane (3 -
// (-2)) * 4 = 20 by (2 - 0) * 4 = 8, so 160 values. The chain length is read from the last chain's
// second coordinate, so it must have reached every chain up to the fifth.
INSTANTIATE_TEST_SUITE_P(
    Families, SettingEffects,
    testing::Values(
        // sizes
        Effect{"iterations", "norm1d-kernel3-14", {{"iterations", "250"}}, "xvals", "xvals", 250},
        Effect{"chain_length", "ex4-c1", {{"chain_length", "77"}}, "xlist5", "xlist2", 77},
        // the table: 10000 cells over [-50, 50) become 200 cells over [-1, 1); its last entry twice
        Effect{"table", "norm1d-kernel3-14",
               {{"table_cells", "200"}, {"table_origin", "-1"}, {"table_spacing", "0.01"}}, "gvals",
               "gvals", 201},
        // the grid window: (right - left) * graphsp + 1 points on the line
        Effect{"window_line", "ex2-change3", {{"graphleft", "-5"}, {"graphright", "15"}, {"graphsp", "3"}},
               "sigvals", "sigvals", 61},
        // in the plane (right - left) * graphsp points per axis, the grid their product
        Effect{"window_plane", "ex4-c1",
               {{"graphleft", "-2"}, {"graphright", "3"}, {"graphbottom", "0"}, {"graphtop", "2"}, {"graphsp", "4"}},
               "gvals", "gvals", 20 * 8}),
    [](const auto& param_info) { return param_info.param.name; });

// chains shows as missing files and timing lines, while trials shows only in the values of the
// report's estimates. Four trials are few enough to recognise in the printed numbers.
TEST(SettingEffects, ChainsAndTrialsShowInTheFilesAndTheReport) {
  TemporaryDirectory folder;
  const auto result =
      run_program("ex4-c1", with({"--seed", "3"}, plane_sizes, {{"chains", "2"}, {"trials", "4"}}), folder.path());
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(test_support::file_names(folder.path()),
            (std::set<std::string>{"gvals", "sigvals", "xvals", "xlist1", "xlist2", "out"}));
  const std::vector<std::string> report = split_lines(read_file(folder.path() / "out"));
  // 13 lines: the usual five chains give nine timing lines, and with two chains three of them go.
  // The assertion also guards the indexing of the first seven lines below.
  ASSERT_EQ(report.size(), 7u + 9u - 3u);  // seven estimates, nine timing lines less three chains
  for (int k = 0; k < 7; ++k) {
    // The estimate is the last word of its line. If a line had no space, rfind would give npos and
    // npos + 1 wraps to 0, so the whole line would be parsed.
    const double estimate = std::stod(report[k].substr(report[k].rfind(' ') + 1));
    // A share of 4 trials is a multiple of 0.25, which a double holds exactly: 0.75 * 4 = 3
    // passes, while 0.3 * 4 = 1.2 against 1 fails, as it would if the trials setting had not been
    // applied.
    EXPECT_EQ(estimate * 4, std::floor(estimate * 4)) << report[k];  // a count of 4 trials
  }
  int chain_lines = 0;
  for (const std::string& line : report) chain_lines += line.ends_with("Markov Chain") ? 1 : 0;
  EXPECT_EQ(chain_lines, 2);
  // The line lists the sizes too, not just the two changes, since all of them arrive as --set and
  // differ from their defined values.
  EXPECT_NE(result.standard_output.find("Settings: chain_length = 2000 (defined: 100000), chains = 2 (defined: 5), graphsp = 2 (defined: 15), "
                                          "iterations = 300 (defined: 10000), trials = 4 (defined: 10000).\n"),
            std::string::npos);
}

// Command lines that the programs refuse, run, checked or described: status 2, the
// reason and the usage on standard error, nothing on standard output, no file.
struct RefusedLine {
  std::string name;
  std::string program;
  Arguments arguments;
  // The message without the program's name and the usage, which the test adds around it.
  std::string reason;
};

void PrintTo(const RefusedLine& r, std::ostream* os) { *os << r.name; }

class RefusedLines : public testing::TestWithParam<RefusedLine> {};

// Supplies the usage text that a refusal must print. Any program not named here gets
// norm1d-kernel3-14's, so a refused line on a new program needs its own branch.
const core::ProgramInfo& info_of(const std::string& program) {
  if (program == "ex2-change3") return ex2_change3::Definition::info;
  if (program == "ex4-c1") return ex4_c1::Definition::info;
  if (program == "ex4-kernel4-2") return ex4_kernel4_2::Definition::info;
  return norm1d_kernel3_14::Definition::info;
}

// Each line runs three times, so neither --check nor --describe can let through a command line
// that a run refuses.
TEST_P(RefusedLines, ExitTwoWithTheReasonAndWriteNothing) {
  const RefusedLine& r = GetParam();
  for (const Arguments mode : {Arguments{}, Arguments{"--check"}, Arguments{"--describe"}}) {
    TemporaryDirectory folder;
    const auto result = run_program(r.program, joined(r.arguments, mode), folder.path());
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_output, "");
    // Compared in full: the program's name, the reason, an empty line, then the usage. The usage
    // comes from core::usage, so a change of its wording needs no change here.
    EXPECT_EQ(result.standard_error, r.program + ": " + r.reason + "\n\n" + core::usage(info_of(r.program)));
    // Holds for the cases with --record as well: the refusal has to come before run.json is
    // written.
    EXPECT_TRUE(test_support::file_names(folder.path()).empty());
  }
}

// --record stands before the faulty argument in some cases and after it in others, so the refusal
// can't depend on their order. Two cases sit on a limit: graphright equal to graphleft is refused,
// and graphsp = 51 gives 60 * 51 = 3060 points where 50 would give the permitted 3000. A setting
// no program has and one that belongs to another program get different reasons.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedLines,
    testing::Values(
        RefusedLine{"out_of_range", "norm1d-kernel3-14", {"--record", "--set", "bn=0"},
                    "invalid value '0' for setting 'bn': expected a number greater than 0 and at most 1000"},
        RefusedLine{"malformed", "ex4-c1", {"--set", "chains=two", "--record"},
                    "invalid value 'two' for setting 'chains': expected a whole number from 1 to 100"},
        RefusedLine{"unknown", "ex4-c1", {"--set", "gamma=2"}, "unknown setting 'gamma'"},
        RefusedLine{"not_the_programs", "ex2-change3", {"--record", "--set", "C=0.1"},
                    "setting 'C' is not one of this program's"},
        RefusedLine{"no_exponent", "ex2-change3", {"--set", "eta_exponent=0.6"},
                    "setting 'eta_exponent' is not one of this program's"},
        RefusedLine{"empty_window", "ex2-change3", {"--set", "graphright=-50"},
                    "setting 'graphright' (-50) must be greater than graphleft (-50)"},
        RefusedLine{"no_equals", "ex4-c1", {"--set", "C"}, "invalid setting 'C': expected NAME=VALUE"},
        RefusedLine{"no_grid_setting", "ex4-kernel4-2", {"--set", "graphsp=10"},
                    "setting 'graphsp' is not one of this program's"},
        RefusedLine{"too_many_grid_points", "ex4-c1", {"--set", "graphsp=51", "--record"},
                    "settings 'graphsp' and the grid window give 3060 grid points per axis: expected at most 3000"},
        RefusedLine{"bad_scale", "ex4-c1", {"--scale", "fixed=-2", "--record"},
                    "invalid scale 'fixed=-2': expected learned, without-g, global, covariance, covariance-robust, "
                    "fixed or fixed=S with S a number greater than 0 and at most 1000000"},
        RefusedLine{"planar_target", "norm1d-kernel3-14", {"--target", "funnel", "--record"},
                    "target 'funnel' is a target in the plane and this program samples on the line: expected "
                    "student-t, scale-mixture or two-modes"},
        RefusedLine{"line_target", "ex4-c1", {"--record", "--target=two-modes:separation=3"},
                    "target 'two-modes' is a target on the line and this program samples in the plane: expected "
                    "ridge, funnel, mixture or correlated"},
        RefusedLine{"unknown_target", "ex2-change3", {"--target", "ex2-two-modes"},
                    "unknown target 'ex2-two-modes': expected student-t, scale-mixture or two-modes"},
        RefusedLine{"unknown_target_key", "ex4-c1", {"--target", "ridge:rho=0.5"},
                    "target 'ridge' has no parameter 'rho': expected b"},
        RefusedLine{"target_value_out_of_range", "ex4-c1", {"--target", "correlated:rho=1", "--record"},
                    "invalid value '1' for parameter 'rho' of target 'correlated': expected a number greater than -1 "
                    "and less than 1"},
        RefusedLine{"malformed_target", "norm1d-kernel3-14", {"--target", "student-t:df"},
                    "invalid target 'student-t:df': expected NAME or NAME:KEY=VALUE[,KEY=VALUE...], each key once"},
        RefusedLine{"usual_scale_without_sd", "norm1d-kernel3-14", {"--target", "student-t:df=2", "--scale", "fixed"},
                    "the usual fixed scale needs the target's sd, which is infinite or undefined for target "
                    "'student-t' with these parameters: give fixed=S"}),
    [](const auto& param_info) { return param_info.param.name; });

// Throws if the text isn't valid JSON, so a record cut short fails the test that reads it.
nlohmann::json record_of(const fs::path& folder) { return nlohmann::json::parse(read_file(folder / "run.json")); }

// The first run gets no seed and takes one from the clock; the second gets the seed its record
// holds. Equal output then shows that the record is enough to repeat the run.
TEST(RunRecord, HoldsWhatTheRunRanWithAndRepeatsARunSeededFromTheClock) {
  TemporaryDirectory clocked;
  const Arguments arguments = with({"--scale", "global", "--record"}, line_sizes, {{"C", "0.02"}});
  const auto first = run_program("norm1d-kernel3-14", arguments, clocked.path());
  ASSERT_EQ(first.exit_status, 0) << first.standard_error;
  const nlohmann::json record = record_of(clocked.path());
  EXPECT_EQ(record["complete"], true);
  EXPECT_EQ(record["program"], "norm1d-kernel3-14");
  EXPECT_EQ(record["seed_source"], "time of day");
  EXPECT_EQ(record["scale"], "global");
  EXPECT_EQ(record["settings"]["C"]["value"], 0.02);
  EXPECT_EQ(record["settings"]["iterations"]["value"], 400);
  // Not set on the command line, yet present: "settings" holds values in force, defaults included,
  // while "overrides" below holds only what was given, as the text that was typed.
  EXPECT_EQ(record["settings"]["table_cells"]["value"], 10000);
  EXPECT_EQ(record["overrides"],
            (nlohmann::json{{"C", "0.02"}, {"chain_length", "3000"}, {"iterations", "400"}, {"trials", "300"}}));
  EXPECT_EQ(record["evaluation"], "certified");
  // The number depends on the machine, so only a lower bound can be checked.
  EXPECT_GE(record["threads"].get<int>(), 1);
  EXPECT_EQ(record["run_id"].get<std::string>().size(), 16u);
  EXPECT_FALSE(record["build"]["version"].get<std::string>().empty());
  EXPECT_TRUE(record["finished"].is_string());

  TemporaryDirectory repeated;
  const std::string seed = std::to_string(record["seed"].get<std::uint32_t>());
  // The same arguments, --record included, with the seed added at the end; any other difference
  // would make the comparison below meaningless.
  const auto second = run_program("norm1d-kernel3-14", joined(arguments, {"--seed", seed}), repeated.path());
  ASSERT_EQ(second.exit_status, 0) << second.standard_error;
  // The whole console text must agree, so the program can print nothing there that depends on the
  // clock or on where the seed came from.
  EXPECT_EQ(second.standard_output, first.standard_output);
  EXPECT_EQ(record_of(repeated.path())["seed_source"], "--seed");
  // Two runs with the same seed and settings still get different ids, so an id marks a run and not
  // its configuration.
  EXPECT_NE(record_of(repeated.path())["run_id"], record["run_id"]);
  // The two records differ at least in run_id and seed_source, so they have to go before the
  // folders are compared.
  fs::remove(clocked.path() / "run.json");
  fs::remove(repeated.path() / "run.json");
  test_support::expect_same_files(repeated.path(), clocked.path());
}

// The record names the target, its parameters and its coordinates' moments (the model's
// own without --target), and with --target how much of it the windows hold; the console
// says the same before the run.
TEST(RunRecord, NamesTheTarget) {
  // Returns copies of the JSON values, because the folder and the parsed record end with the
  // lambda. The status is checked with EXPECT, since ASSERT works only in functions that return
  // void.
  const auto target_of = [](const std::string& program, const Arguments& arguments, const Settings& sizes) {
    TemporaryDirectory folder;
    const auto result = run_program(program, with(joined({"--seed", "3", "--record"}, arguments), sizes), folder.path());
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    const nlohmann::json record = record_of(folder.path());
    return std::make_tuple(record["target"], record["window"], result.standard_output);
  };
  const auto [normal, no_window, normal_console] = target_of("norm1d-kernel3-14", {}, line_sizes);
  // The extra braces around the coordinate make an array of one object. "defined" is the program's
  // own target and keeps its value when --target picks another, as the student-t record below
  // shows.
  EXPECT_EQ(normal, (nlohmann::json{{"name", "standard-normal"},
                                    {"parameters", nlohmann::json::object()},
                                    {"coordinates", {{{"mean", 0.0}, {"sd", 1.0}}}},
                                    {"defined", "standard-normal"}}));
  // Without --target there is no window to report, even though this program has a scale table.
  EXPECT_TRUE(no_window.is_null());
  EXPECT_EQ(std::get<0>(target_of("ex2-change3", {}, two_mode_sizes))["name"], "ex2-two-modes");

  const auto [t, t_window, t_console] = target_of("norm1d-kernel3-14", {"--target", "student-t:df=2"}, line_sizes);
  // With df = 2 the mean exists but the variance is infinite, so sd is null and not a number.
  EXPECT_EQ(t, (nlohmann::json{{"name", "student-t"},
                               {"parameters", {{"df", 2.0}}},
                               {"coordinates", {{{"mean", 0.0}, {"sd", nullptr}}}},
                               {"defined", "standard-normal"}}));
  // The table covers [-50, 50), and P(|t| < a) = a / sqrt(2 + a^2) at a = 50 gives 50 /
  // sqrt(2502), about 0.9996. That share is enough for "covers" to be true.
  EXPECT_NEAR(t_window["table"].get<double>(), 50 / std::sqrt(2502.0), 1e-12);  // P(|t_2| < 50)
  EXPECT_TRUE(t_window["grid"].is_null());
  EXPECT_EQ(t_window["covers"], true);
  EXPECT_TRUE(t_console.starts_with("Target: student-t (df = 2; the scale model as defined).\nSettings: "));

  const auto [funnel, funnel_window, funnel_console] = target_of("ex4-c1", {"--target", "funnel"}, plane_sizes);
  EXPECT_EQ(funnel["parameters"], (nlohmann::json{{"sd", 3.0}}));
  // The second coordinate has variance E[exp(v)] = exp(sd^2 / 2) = exp(4.5) at the default sd = 3,
  // so its sd is exp(2.25), about 9.5.
  EXPECT_EQ(funnel["coordinates"][1]["sd"], std::exp(2.25));
  EXPECT_LT(funnel_window["table"].get<double>(), 0.99);
  EXPECT_LT(funnel_window["grid"].get<double>(), 0.99);
  EXPECT_EQ(funnel_window["covers"], false);
  const std::vector<std::string> lines = split_lines(funnel_console);
  // Guards the indexing below: the window lines come third and fourth, after those for the target
  // and the settings.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_TRUE(lines[2].starts_with("Window: the scale table [-5, 5)^2 holds ")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("Window: the curve files' grid [-30, 30] x [-30, 30] holds ")) << lines[3];
}

TEST(RunRecord, StaysIncompleteWhenTheRunFails) {
  TemporaryDirectory folder;
  // A directory named "out" stands where the report belongs, so opening that file for writing
  // fails and the run ends with an error of its own.
  fs::create_directory(folder.path() / "out");
  const auto result = run_program("norm1d-kernel3-14", with({"--seed", "2", "--record"}, line_sizes), folder.path());
  // Status 1 is a run that failed; a refused command line gives 2.
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "Unable to open output file 'out'.\n");
  const nlohmann::json record = record_of(folder.path());
  // The record exists although the run failed, and it already holds the seed. What marks it as
  // unfinished is complete = false together with a null finish time.
  EXPECT_EQ(record["complete"], false);
  EXPECT_TRUE(record["finished"].is_null());
  EXPECT_EQ(record["seed"], 2);
}

}  // namespace
