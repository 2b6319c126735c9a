#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace core {

// What a program tells about itself in its usage text.
struct ProgramInfo {
  std::string_view name;
  std::string_view summary;  // one or two lines on what sets the experiment apart
};

struct CommandLine {
  // Replaces the microseconds of the time of day as the value given to srand48.
  std::optional<std::uint32_t> seed;
  // Every value by the plain evaluation: no certified fast path. The output is the same
  // bytes either way; only the time differs.
  bool exact = false;
};

// The outcome of reading the arguments, without acting on it.
struct ParsedArguments {
  enum class Action { run, help, check, usage_error };
  Action action = Action::run;
  CommandLine command_line;
  std::string reason;  // for usage_error: one line naming the argument
};

// --help anywhere wins; otherwise "--seed N" or "--seed=N" at most once, N a whole
// number from 0 to 4294967295 written in decimal digits only, "--exact" at most once,
// and "--check" at most once: a valid command line with --check is Action::check.
ParsedArguments parse_arguments(std::span<const std::string_view> arguments);

std::string usage(const ProgramInfo& info);

// Acts on the arguments: prints the usage on standard output and exits 0 for --help;
// exits 0 silently for a valid command line with --check, so that a script can validate
// a run's arguments before it prepares the run's folder; prints the reason and the usage
// on standard error and exits 2 for anything else that is not a valid run, before any
// file is touched.
CommandLine parse_command_line(int argc, const char* const* argv, const ProgramInfo& info);

}  // namespace core
