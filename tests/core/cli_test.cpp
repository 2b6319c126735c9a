/*
 * Pins down how command line text becomes a request, and how a program then acts on it. One table
 * feeds argument lists to core::parse_arguments and compares the whole result with its row, error
 * text included; smaller tables do the same for thread counts and for the numbers in settings. The
 * death tests go one level up: they call core::run_program in a child process, because it must end
 * the process itself, and match the exit status and standard error. They share a program body that
 * reports a failure if it is ever entered.
 */
#include "core/cli.hpp"

#include <gtest/gtest.h>

#include "core/program.hpp"

#include <string>
#include <vector>

namespace {

using Action = core::ParsedArguments::Action;

// One argument list and the full result expected of it. Rows are filled by position and leave off
// trailing fields that keep their defaults, so a new field belongs at the end; anywhere else it
// would shift the values of existing rows. A row that sets a late field must spell out those
// before it, as the progress row does.
struct CliCase {
  std::string name;
  // The arguments after the program's name, which is not among them. The views point at string
  // literals, which live as long as the program, so the rows can be stored and run later.
  std::vector<std::string_view> arguments;
  Action action;
  // Empty both when no seed is given and when the arguments are refused. A given 0 is a seed like
  // any other and must stay distinct from none.
  std::optional<std::uint32_t> seed;
  // The exact text of a usage error, without the program's name; empty for every other action.
  std::string reason;
  bool exact = false;
  // The number beside the kind matters for fixed alone. A bare "fixed" is expected as 0.0, which
  // cannot be mixed up with a given value because "fixed=0" is refused.
  core::ScaleVariant scale{};
  // Name and value pairs in the order given. Values stay text here: "chains=abc" is accepted,
  // since only the form NAME=VALUE is judged at this stage.
  std::vector<std::pair<std::string, std::string>> overrides{};
  bool record = false;
  // Empty without --target. A name alone gives a request with no parameters; otherwise these keep
  // their order and their text, so "x:y=z" passes although z is not a number.
  std::optional<core::TargetRequest> target{};
  bool progress = false;
};

// GoogleTest finds this by argument type and prints the row's name in its messages in place of the
// struct's contents.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTable : public testing::TestWithParam<CliCase> {};

TEST_P(CommandLineTable, Parses) {
  const CliCase& c = GetParam();
  const core::ParsedArguments parsed = core::parse_arguments(c.arguments);
  // These comparisons run for refused arguments as well, so a usage error must leave the command
  // line at its defaults. In "--seed 1 --seed 1" the first seed is valid, yet the expected seed is
  // empty; a repeated --scale, --set or --record likewise leaves nothing behind.
  EXPECT_EQ(parsed.action, c.action);
  EXPECT_EQ(parsed.command_line.seed, c.seed);
  EXPECT_EQ(parsed.reason, c.reason);
  EXPECT_EQ(parsed.command_line.exact, c.exact);
  EXPECT_EQ(parsed.command_line.scale.kind, c.scale.kind);
  EXPECT_EQ(parsed.command_line.scale.fixed, c.scale.fixed);
  std::vector<std::pair<std::string, std::string>> overrides;
  // Copied into pairs so that one comparison covers count, order, names and values.
  for (const auto& o : parsed.command_line.overrides) overrides.emplace_back(o.name, o.value);
  EXPECT_EQ(overrides, c.overrides);
  EXPECT_EQ(parsed.command_line.record, c.record);
  EXPECT_EQ(parsed.command_line.progress, c.progress);
  // Stops the test when just one side has a target, because the lines below read through both
  // optionals.
  ASSERT_EQ(parsed.command_line.target.has_value(), c.target.has_value());
  if (c.target) {
    EXPECT_EQ(parsed.command_line.target->name, c.target->name);
    EXPECT_EQ(parsed.command_line.target->parameters, c.target->parameters);
  }
}

// The end of the message, beginning with the quote that closes the rejected text: a row writes
// "invalid seed '12a" and appends this. The limit is 2^32 - 1, the largest value of the 32-bit
// seed.
const std::string range = "': expected a whole number from 0 to 4294967295";
const std::string scales =
    "': expected learned, without-g, global, covariance, covariance-robust, fixed or fixed=S with S a number "
    "greater than 0 and at most 1000000";
// Also closes the quote, so an empty --target= reads "invalid target ''" followed by the expected
// form.
const std::string target_form = "': expected NAME or NAME:KEY=VALUE[,KEY=VALUE...], each key once";
using core::ScaleKind;

// Seeds are judged by value, not by length: thirty digits with leading zeros pass, while
// 4294967296 fails by one. The row too_large_for_64_bits holds 10 * 2^64 + 1, which would wrap to
// 1 in 64-bit arithmetic and look valid, so overflow has to be noticed while reading. The last
// rows fix the precedence: help beats version, and both beat bad or unknown arguments wherever
// they stand. --check and --describe do not excuse a bad seed. Row names become test names, so
// they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTable,
    testing::Values(
        CliCase{"none", {}, Action::run, std::nullopt, ""},
        CliCase{"seed", {"--seed", "12345"}, Action::run, 12345u, ""},
        CliCase{"seed_equals", {"--seed=0"}, Action::run, 0u, ""},
        CliCase{"largest", {"--seed", "4294967295"}, Action::run, 4294967295u, ""},
        CliCase{"leading_zeros", {"--seed", "007"}, Action::run, 7u, ""},
        CliCase{"leading_zeros_beyond_ten_digits", {"--seed=00000000001"}, Action::run, 1u, ""},
        CliCase{"largest_after_many_zeros", {"--seed", "000000000000000000004294967295"}, Action::run,
                4294967295u, ""},
        CliCase{"only_zeros", {"--seed", "0000000000000"}, Action::run, 0u, ""},
        CliCase{"too_large_after_zeros", {"--seed", "0004294967296"}, Action::usage_error, std::nullopt,
                "invalid seed '0004294967296" + range},
        CliCase{"too_large_for_64_bits", {"--seed", "184467440737095516161"}, Action::usage_error,
                std::nullopt, "invalid seed '184467440737095516161" + range},
        CliCase{"too_large", {"--seed", "4294967296"}, Action::usage_error, std::nullopt,
                "invalid seed '4294967296" + range},
        CliCase{"negative", {"--seed", "-1"}, Action::usage_error, std::nullopt,
                "invalid seed '-1" + range},
        CliCase{"not_a_number", {"--seed", "12a"}, Action::usage_error, std::nullopt,
                "invalid seed '12a" + range},
        CliCase{"empty", {"--seed", ""}, Action::usage_error, std::nullopt, "invalid seed '" + range},
        CliCase{"missing", {"--seed"}, Action::usage_error, std::nullopt,
                "option '--seed' needs a value"},
        CliCase{"repeated", {"--seed", "1", "--seed", "1"}, Action::usage_error, std::nullopt,
                "option '--seed' given more than once"},
        CliCase{"exact", {"--exact"}, Action::run, std::nullopt, "", true},
        CliCase{"exact_and_seed", {"--seed", "7", "--exact"}, Action::run, 7u, "", true},
        CliCase{"exact_repeated", {"--exact", "--exact"}, Action::usage_error, std::nullopt,
                "option '--exact' given more than once"},
        CliCase{"exact_with_value", {"--exact=1"}, Action::usage_error, std::nullopt,
                "unknown argument '--exact=1'"},
        CliCase{"check", {"--check", "--seed", "3"}, Action::check, 3u, ""},
        CliCase{"check_bad_seed", {"--check", "--seed", "x"}, Action::usage_error, std::nullopt,
                "invalid seed 'x" + range},
        CliCase{"check_repeated", {"--check", "--check"}, Action::usage_error, std::nullopt,
                "option '--check' given more than once"},
        CliCase{"describe", {"--seed", "3", "--describe"}, Action::describe, 3u, ""},
        CliCase{"describe_bad_seed", {"--describe", "--seed", "x"}, Action::usage_error, std::nullopt,
                "invalid seed 'x" + range},
        CliCase{"describe_repeated", {"--describe", "--describe"}, Action::usage_error, std::nullopt,
                "option '--describe' given more than once"},
        CliCase{"describe_and_check", {"--describe", "--check"}, Action::usage_error, std::nullopt,
                "options '--check' and '--describe' go alone: give one of them"},
        CliCase{"unknown", {"-v"}, Action::usage_error, std::nullopt, "unknown argument '-v'"},
        CliCase{"scale_learned", {"--scale", "learned"}, Action::run, std::nullopt, "", false, {ScaleKind::learned}},
        CliCase{"scale_without_g", {"--scale", "without-g"}, Action::run, std::nullopt, "", false,
                {ScaleKind::without_g}},
        CliCase{"scale_global_equals", {"--scale=global"}, Action::run, std::nullopt, "", false, {ScaleKind::global}},
        CliCase{"scale_covariance", {"--scale", "covariance"}, Action::run, std::nullopt, "", false,
                {ScaleKind::covariance}},
        CliCase{"scale_covariance_robust", {"--scale=covariance-robust"}, Action::run, std::nullopt, "", false,
                {ScaleKind::covariance_robust}},
        CliCase{"scale_covariance_with_value", {"--scale", "covariance=1"}, Action::usage_error, std::nullopt,
                "invalid scale 'covariance=1" + scales},
        CliCase{"scale_fixed", {"--scale", "fixed=2.38"}, Action::run, std::nullopt, "", false,
                {ScaleKind::fixed, 2.38}},
        CliCase{"scale_fixed_exponent", {"--scale=fixed=5e-1"}, Action::run, std::nullopt, "", false,
                {ScaleKind::fixed, 0.5}},
        CliCase{"scale_fixed_zero", {"--scale", "fixed=0"}, Action::usage_error, std::nullopt,
                "invalid scale 'fixed=0" + scales},
        CliCase{"scale_fixed_negative", {"--scale", "fixed=-1"}, Action::usage_error, std::nullopt,
                "invalid scale 'fixed=-1" + scales},
        CliCase{"scale_fixed_too_large", {"--scale", "fixed=1e7"}, Action::usage_error, std::nullopt,
                "invalid scale 'fixed=1e7" + scales},
        CliCase{"scale_fixed_inf", {"--scale", "fixed=inf"}, Action::usage_error, std::nullopt,
                "invalid scale 'fixed=inf" + scales},
        CliCase{"scale_fixed_usual", {"--scale", "fixed"}, Action::run, std::nullopt, "", false,
                {ScaleKind::fixed, 0.0}},
        CliCase{"scale_fixed_empty", {"--scale", "fixed="}, Action::usage_error, std::nullopt,
                "invalid scale 'fixed=" + scales},
        CliCase{"scale_unknown", {"--scale", "local"}, Action::usage_error, std::nullopt,
                "invalid scale 'local" + scales},
        CliCase{"scale_missing", {"--scale"}, Action::usage_error, std::nullopt, "option '--scale' needs a value"},
        CliCase{"scale_repeated", {"--scale", "global", "--scale=global"}, Action::usage_error, std::nullopt,
                "option '--scale' given more than once"},
        CliCase{"set_in_order", {"--set", "C=0.5", "--set=bn=2", "--seed", "4"}, Action::run, 4u, "", false, {},
                {{"C", "0.5"}, {"bn", "2"}}},
        CliCase{"set_value_kept_as_text", {"--set", "chains=abc"}, Action::run, std::nullopt, "", false, {},
                {{"chains", "abc"}}},
        CliCase{"set_without_equals", {"--set", "C"}, Action::usage_error, std::nullopt,
                "invalid setting 'C': expected NAME=VALUE"},
        CliCase{"set_without_name", {"--set", "=1"}, Action::usage_error, std::nullopt,
                "invalid setting '=1': expected NAME=VALUE"},
        CliCase{"set_without_value", {"--set", "C="}, Action::usage_error, std::nullopt,
                "invalid setting 'C=': expected NAME=VALUE"},
        CliCase{"set_missing", {"--set"}, Action::usage_error, std::nullopt, "option '--set' needs a value"},
        CliCase{"set_repeated", {"--set", "C=1", "--set", "C=2"}, Action::usage_error, std::nullopt,
                "setting 'C' given more than once"},
        CliCase{"record", {"--record"}, Action::run, std::nullopt, "", false, {}, {}, true},
        CliCase{"record_repeated", {"--record", "--record"}, Action::usage_error, std::nullopt,
                "option '--record' given more than once"},
        CliCase{"progress", {"--progress", "--seed", "1"}, Action::run, 1U, "", false, {}, {}, false, {}, true},
        CliCase{"progress_repeated", {"--progress", "--progress"}, Action::usage_error, std::nullopt,
                "option '--progress' given more than once"},
        // The form of --target only; the names, keys and values are the program's to judge.
        CliCase{"target_name", {"--target", "funnel"}, Action::run, std::nullopt, "", false, {}, {}, false,
                core::TargetRequest{.name = "funnel", .parameters = {}}},
        CliCase{"target_parameters_in_order", {"--target=scale-mixture:weight=0.2,wide=5"}, Action::run, std::nullopt,
                "", false, {}, {}, false,
                core::TargetRequest{.name = "scale-mixture", .parameters = {{"weight", "0.2"}, {"wide", "5"}}}},
        CliCase{"target_value_kept_as_text", {"--target", "x:y=z"}, Action::run, std::nullopt, "", false, {}, {},
                false, core::TargetRequest{.name = "x", .parameters = {{"y", "z"}}}},
        CliCase{"target_missing", {"--target"}, Action::usage_error, std::nullopt, "option '--target' needs a value"},
        CliCase{"target_repeated", {"--target", "ridge", "--target=ridge"}, Action::usage_error, std::nullopt,
                "option '--target' given more than once"},
        CliCase{"target_empty", {"--target="}, Action::usage_error, std::nullopt, "invalid target '" + target_form},
        CliCase{"target_without_name", {"--target", ":b=1"}, Action::usage_error, std::nullopt,
                "invalid target ':b=1" + target_form},
        CliCase{"target_colon_alone", {"--target", "ridge:"}, Action::usage_error, std::nullopt,
                "invalid target 'ridge:" + target_form},
        CliCase{"target_without_equals", {"--target", "ridge:b"}, Action::usage_error, std::nullopt,
                "invalid target 'ridge:b" + target_form},
        CliCase{"target_without_value", {"--target", "ridge:b="}, Action::usage_error, std::nullopt,
                "invalid target 'ridge:b=" + target_form},
        CliCase{"target_empty_entry", {"--target", "scale-mixture:wide=2,,weight=0.1"}, Action::usage_error,
                std::nullopt, "invalid target 'scale-mixture:wide=2,,weight=0.1" + target_form},
        CliCase{"target_trailing_comma", {"--target", "ridge:b=1,"}, Action::usage_error, std::nullopt,
                "invalid target 'ridge:b=1," + target_form},
        CliCase{"target_key_repeated", {"--target", "ridge:b=1,b=2"}, Action::usage_error, std::nullopt,
                "invalid target 'ridge:b=1,b=2" + target_form},
        CliCase{"help", {"--help"}, Action::help, std::nullopt, ""},
        CliCase{"help_short", {"-h"}, Action::help, std::nullopt, ""},
        CliCase{"help_short_wins", {"--bogus", "-h", "--seed"}, Action::help, std::nullopt, ""},
        CliCase{"help_wins", {"--seed", "x", "--help", "--bogus"}, Action::help, std::nullopt, ""},
        CliCase{"version", {"--version"}, Action::version, std::nullopt, ""},
        CliCase{"version_wins", {"--seed", "x", "--version", "--bogus"}, Action::version, std::nullopt, ""},
        CliCase{"help_before_version", {"--version", "-h"}, Action::help, std::nullopt, ""}),
    [](const auto& param_info) { return param_info.param.name; });

// OMP_NUM_THREADS: the runtime's form (white space around each number, a list for the
// nested levels), with each number from 1 to the largest int.
struct ThreadCountCase {
  std::string_view value;
  bool valid;
};

// Each number of a list is checked, so "4,0" fails on its second entry and "4," on an empty one.
// Blanks may surround a number but do not separate two, and signs are refused even in "+4". The
// edge is 2147483647 against 2147483648; the 23-digit value checks that a number too long for 64
// bits is refused too.
TEST(ThreadCount, AcceptedValues) {
  const ThreadCountCase cases[] = {
      {"1", true},          {"15", true},         {"007", true},      {" 4\t", true},
      {"2147483647", true}, {"4,2", true},        {" 4 , 2 ,1", true}, {"", false},
      {" ", false},         {"0", false},         {"4,0", false},     {"-1", false},
      {"+4", false},        {"four", false},      {"4x", false},      {"2147483648", false},
      {"4,", false},        {",4", false},        {"4 4", false},     {"99999999999999999999999", false},
  };
  // The quotes in the message make blank values visible, telling the empty string from a single
  // space.
  for (const ThreadCountCase& c : cases)
    EXPECT_EQ(core::valid_thread_count(c.value), c.valid) << "'" << c.value << "'";
}

// The name is what the patterns below expect both before the reason and in the usage line.
const core::ProgramInfo test_program{.name = "prog", .summary = "A test program."};

// The body of a program that must stop before its run.
void must_not_run(const core::CommandLine&) { ADD_FAILURE() << "the run started"; }

// A refused command line gives the reason first, then a blank line and the usage, all on standard
// error. The pattern is anchored at the start only, so the usage may go on after --check. The
// count passed is 3: the closing null pointer is not an argument.
TEST(ProgramDeathTest, BadArgumentsPrintReasonAndUsageAndExitTwo) {
  const char* argv[] = {"prog", "--seed", "-5", nullptr};
  EXPECT_EXIT(core::run_program(3, argv, test_program, must_not_run), testing::ExitedWithCode(2),
              "^prog: invalid seed '-5'.*\n\nUsage: prog \\[--seed N\\] \\[--exact\\] \\[--check\\]");
}

TEST(ProgramDeathTest, HelpPrintsUsageAndExitsZero) {
  const char* argv[] = {"prog", "--help", nullptr};
  // An empty pattern matches any standard error, so this checks the exit status and not the text.
  EXPECT_EXIT(core::run_program(2, argv, test_program, must_not_run), testing::ExitedWithCode(0), "");
}

TEST(ProgramDeathTest, DescribeOfAValidRunPrintsTheDescriptionAlone) {
  const char* argv[] = {"prog", "--describe", nullptr};
  // A fixed text in place of a real description, passed as the last argument; the empty braces
  // before it leave the program's own validation unset.
  const core::Describer describe = [](const core::CommandLine&) { return std::string("{}\n"); };
  // The pattern is matched against standard error, which must stay empty here; standard output
  // takes no part in the match.
  EXPECT_EXIT(
      {
        core::run_program(2, argv, test_program, must_not_run, {}, describe);
      },
      testing::ExitedWithCode(0), "^$");
}

// --check stops after the arguments are judged: status 0, nothing on standard error, and the body
// not entered.
TEST(ProgramDeathTest, CheckOfAValidRunExitsZeroSilently) {
  const char* argv[] = {"prog", "--seed", "5", "--check", nullptr};
  EXPECT_EXIT(core::run_program(4, argv, test_program, must_not_run), testing::ExitedWithCode(0), "^$");
}

// One text and what each of the two parsers should make of it; an empty optional means that parser
// refuses the text.
struct NumberCase {
  std::string text;
  std::optional<double> real;
  std::optional<int> whole;
};

TEST(SettingValues, ParseAsNumbersOrNotAtAll) {
  // The whole-number parser is the stricter one: "1e3" is a real but not a whole number, and
  // 1234567890 is refused although it fits an int. "1e999" overflows a double and must give
  // nothing, not infinity. Unlike a thread count, a setting may carry a plus sign but no leading
  // blank. The accepted reals are exact in binary, so plain equality is enough.
  const std::vector<NumberCase> cases{
      {"0.5", 0.5, std::nullopt},        {"-3", -3.0, -3},          {"+2", 2.0, 2},
      {"1e3", 1000.0, std::nullopt},     {"2.5E-1", 0.25, std::nullopt}, {"100000", 1e5, 100000},
      {"", std::nullopt, std::nullopt},  {"1.5x", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt}, {"nan", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt}, {"1e999", std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt},  {"1234567890", 1234567890.0, std::nullopt},
      {"-", std::nullopt, std::nullopt},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(core::parse_real(c.text), c.real) << "'" << c.text << "'";
    EXPECT_EQ(core::parse_whole(c.text), c.whole) << "'" << c.text << "'";
  }
}

// "C=9" has a valid form and passes the parser, so the refusal can come only from the program's
// own validation, which --check must therefore still run.
TEST(ProgramDeathTest, TheProgramsOwnCheckFailsWithStatusTwo) {
  const char* argv[] = {"prog", "--set", "C=9", "--check", nullptr};
  // A validation returns the reason as text. Using at(0) makes a missing override throw instead of
  // reading past the end of the list.
  const core::Validation refuse = [](const core::CommandLine& c) {
    return "setting '" + c.overrides.at(0).name + "' refused";
  };
  // The output has the same shape as for a parser error, with the reason, a blank line, the usage
  // and status 2, so a caller need not tell the two apart.
  EXPECT_EXIT(core::run_program(4, argv, test_program, must_not_run, refuse), testing::ExitedWithCode(2),
              "^prog: setting 'C' refused\n\nUsage: prog ");
}

}  // namespace
