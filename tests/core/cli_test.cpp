#include "core/cli.hpp"

#include <gtest/gtest.h>

#include "core/program.hpp"

#include <string>
#include <vector>

namespace {

using Action = core::ParsedArguments::Action;

struct CliCase {
  std::string name;
  std::vector<std::string_view> arguments;
  Action action;
  std::optional<std::uint32_t> seed;
  std::string reason;
  bool exact = false;
};

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTable : public testing::TestWithParam<CliCase> {};

TEST_P(CommandLineTable, Parses) {
  const CliCase& c = GetParam();
  const core::ParsedArguments parsed = core::parse_arguments(c.arguments);
  EXPECT_EQ(parsed.action, c.action);
  EXPECT_EQ(parsed.command_line.seed, c.seed);
  EXPECT_EQ(parsed.reason, c.reason);
  EXPECT_EQ(parsed.command_line.exact, c.exact);
}

const std::string range = "': expected a whole number from 0 to 4294967295";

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
        CliCase{"unknown", {"-v"}, Action::usage_error, std::nullopt, "unknown argument '-v'"},
        CliCase{"help", {"--help"}, Action::help, std::nullopt, ""},
        CliCase{"help_wins", {"--seed", "x", "--help", "--bogus"}, Action::help, std::nullopt, ""}),
    [](const auto& param_info) { return param_info.param.name; });

// OMP_NUM_THREADS: the runtime's form (white space around each number, a list for the
// nested levels), with each number from 1 to the largest int.
struct ThreadCountCase {
  std::string_view value;
  bool valid;
};

TEST(ThreadCount, AcceptedValues) {
  const ThreadCountCase cases[] = {
      {"1", true},          {"15", true},         {"007", true},      {" 4\t", true},
      {"2147483647", true}, {"4,2", true},        {" 4 , 2 ,1", true}, {"", false},
      {" ", false},         {"0", false},         {"4,0", false},     {"-1", false},
      {"+4", false},        {"four", false},      {"4x", false},      {"2147483648", false},
      {"4,", false},        {",4", false},        {"4 4", false},     {"99999999999999999999999", false},
  };
  for (const ThreadCountCase& c : cases)
    EXPECT_EQ(core::valid_thread_count(c.value), c.valid) << "'" << c.value << "'";
}

const core::ProgramInfo test_program{.name = "prog", .summary = "A test program."};

// The body of a program that must stop before its run.
void must_not_run(const core::CommandLine&) { ADD_FAILURE() << "the run started"; }

TEST(ProgramDeathTest, BadArgumentsPrintReasonAndUsageAndExitTwo) {
  const char* argv[] = {"prog", "--seed", "-5", nullptr};
  EXPECT_EXIT(core::run_program(3, argv, test_program, must_not_run), testing::ExitedWithCode(2),
              "^prog: invalid seed '-5'.*\n\nUsage: prog \\[--seed N\\] \\[--exact\\] \\[--check\\]");
}

TEST(ProgramDeathTest, HelpPrintsUsageAndExitsZero) {
  const char* argv[] = {"prog", "--help", nullptr};
  EXPECT_EXIT(core::run_program(2, argv, test_program, must_not_run), testing::ExitedWithCode(0), "");
}

TEST(ProgramDeathTest, CheckOfAValidRunExitsZeroSilently) {
  const char* argv[] = {"prog", "--seed", "5", "--check", nullptr};
  EXPECT_EXIT(core::run_program(4, argv, test_program, must_not_run), testing::ExitedWithCode(0), "^$");
}

}  // namespace
