#include "core/cli.hpp"

namespace core {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A whole number written in decimal digits only, any number of them, from 0 to the
// largest value; the value is checked after every digit, so it never overflows.
std::optional<std::uint64_t> parse_whole_number(std::string_view text, std::uint64_t largest) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > largest) return std::nullopt;
  }
  return value;
}

std::optional<std::uint32_t> parse_seed(std::string_view text) {
  const auto value = parse_whole_number(text, 4294967295U);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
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

bool valid_thread_count(std::string_view value) {
  for (;;) {
    const std::size_t comma = value.find(',');
    const auto count = parse_whole_number(trimmed(value.substr(0, comma)), 2147483647U);
    if (!count || *count == 0) return false;
    if (comma == std::string_view::npos) return true;
    value.remove_prefix(comma + 1);
  }
}

std::string thread_count_error(std::string_view value) {
  return "invalid OMP_NUM_THREADS '" + std::string(value) +
         "': expected a whole number from 1 to 2147483647, or a list of them separated by commas";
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
      "  --help     print this help and exit\n\n"
      "Environment:\n"
      "  OMP_NUM_THREADS  the number of threads (1 to 2147483647); the results are\n"
      "                   the same bytes for every number\n";
  return text;
}

std::string usage_message(const ProgramInfo& info, std::string_view reason) {
  return std::string(info.name) + ": " + std::string(reason) + "\n\n" + usage(info);
}

}  // namespace core
