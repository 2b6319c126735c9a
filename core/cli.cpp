#include "core/cli.hpp"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/output.hpp"

namespace core {

namespace {

std::optional<std::uint32_t> parse_seed(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 4294967295ULL) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

ParsedArguments usage_error(std::string reason) {
  ParsedArguments parsed;
  parsed.action = ParsedArguments::Action::usage_error;
  parsed.reason = std::move(reason);
  return parsed;
}

}  // namespace

ParsedArguments parse_arguments(std::span<const std::string_view> arguments) {
  for (const std::string_view argument : arguments)
    if (argument == "--help") {
      ParsedArguments help;
      help.action = ParsedArguments::Action::help;
      return help;
    }

  ParsedArguments parsed;
  bool check = false;
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    const std::string_view argument = arguments[k];
    std::string_view value;
    if (argument == "--check") {
      if (check) return usage_error("option '--check' given more than once");
      check = true;
      continue;
    }
    if (argument == "--exact") {
      if (parsed.command_line.exact) return usage_error("option '--exact' given more than once");
      parsed.command_line.exact = true;
      continue;
    }
    if (argument == "--seed") {
      if (k + 1 == arguments.size()) return usage_error("option '--seed' needs a value");
      value = arguments[++k];
    } else if (argument.starts_with("--seed=")) {
      value = argument.substr(7);
    } else {
      return usage_error("unknown argument '" + std::string(argument) + "'");
    }
    if (parsed.command_line.seed)
      return usage_error("option '--seed' given more than once");
    const auto seed = parse_seed(value);
    if (!seed)
      return usage_error("invalid seed '" + std::string(value) +
                         "': expected a whole number from 0 to 4294967295");
    parsed.command_line.seed = seed;
  }
  if (check) parsed.action = ParsedArguments::Action::check;
  return parsed;
}

std::string usage(const ProgramInfo& info) {
  std::string text = "Usage: " + std::string(info.name) + " [--seed N] [--exact] [--check]\n\n";
  text += std::string(info.summary) + "\n\n";
  text +=
      "Runs the adaptation run, five production chains and the local acceptance\n"
      "estimate, and writes its result files and the run report 'out' into the\n"
      "current directory, replacing files of the same names.\n\n"
      "Options:\n"
      "  --seed N   seed the generator with N (0 to 4294967295) in place of the\n"
      "             microseconds of the time of day, so that a run can be repeated\n"
      "  --exact    compute every value by the plain evaluation alone, also the grid\n"
      "             files' values that the certified fast path would give; the files\n"
      "             and the console hold the same bytes either way\n"
      "  --check    check the command line and exit: status 0 when it is a valid\n"
      "             run, 2 (with the reason) when not; no file is touched\n"
      "  --help     print this help and exit\n";
  return text;
}

CommandLine parse_command_line(int argc, const char* const* argv, const ProgramInfo& info) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const ParsedArguments parsed = parse_arguments(arguments);
  switch (parsed.action) {
    case ParsedArguments::Action::help:
      std::fputs(usage(info).c_str(), stdout);
      std::exit(0);
    case ParsedArguments::Action::check:
      std::exit(0);
    case ParsedArguments::Action::usage_error:
      fail(exit_usage, std::string(info.name) + ": " + parsed.reason + "\n\n" + usage(info));
    case ParsedArguments::Action::run:
      break;
  }
  return parsed.command_line;
}

}  // namespace core
