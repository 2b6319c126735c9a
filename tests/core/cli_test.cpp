#include "core/cli.hpp"

#include <gtest/gtest.h>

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

TEST(CommandLineDeathTest, BadArgumentsPrintReasonAndUsageAndExitTwo) {
  const char* argv[] = {"prog", "--seed", "-5"};
  const core::ProgramInfo info{.name = "prog", .summary = "A test program."};
  EXPECT_EXIT(core::parse_command_line(3, argv, info), testing::ExitedWithCode(2),
              "^prog: invalid seed '-5'.*\n\nUsage: prog \\[--seed N\\] \\[--exact\\] \\[--check\\]");
}

TEST(CommandLineDeathTest, HelpPrintsUsageAndExitsZero) {
  const char* argv[] = {"prog", "--help"};
  const core::ProgramInfo info{.name = "prog", .summary = "A test program."};
  EXPECT_EXIT(core::parse_command_line(2, argv, info), testing::ExitedWithCode(0), "");
}

TEST(CommandLineDeathTest, CheckOfAValidRunExitsZeroSilently) {
  const char* argv[] = {"prog", "--seed", "5", "--check"};
  const core::ProgramInfo info{.name = "prog", .summary = "A test program."};
  EXPECT_EXIT(core::parse_command_line(4, argv, info), testing::ExitedWithCode(0), "^$");
}

}  // namespace
