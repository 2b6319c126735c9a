#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.hpp"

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
  // --scale MODE: learned (the default), without-g, global or fixed=S.
  ScaleVariant scale{};
  // --set NAME=VALUE, in the order given. Only the form is checked here; the program
  // checks each name and value against its experiment.
  struct Override {
    std::string name;
    std::string value;
  };
  std::vector<Override> overrides;
  // --record: the run record run.json beside the result files.
  bool record = false;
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
// "--scale MODE" or "--scale=MODE" at most once, "--set NAME=VALUE" (or
// "--set=NAME=VALUE") any number of times, "--record" at most once, and "--check" at
// most once: a valid command line with --check is Action::check.
ParsedArguments parse_arguments(std::span<const std::string_view> arguments);

// A decimal number as a setting takes it: the whole text, optional sign, digits, point
// and exponent; nothing for anything else (inf and nan included).
std::optional<double> parse_real(std::string_view text);
// An optionally signed whole number of at most nine digits.
std::optional<int> parse_whole(std::string_view text);

std::string usage(const ProgramInfo& info);

// What the program checks of a command line beyond its form: the reason it is not a
// valid run, or an empty string.
using Validation = std::function<std::string(const CommandLine&)>;

// Acts on the arguments: prints the usage on standard output and exits 0 for --help;
// exits 0 silently for a valid command line with --check, so that a script can validate
// a run's arguments before it prepares the run's folder; prints the reason and the usage
// on standard error and exits 2 for anything else that is not a valid run (the form, or
// what validate finds), before any file is touched.
CommandLine parse_command_line(int argc, const char* const* argv, const ProgramInfo& info,
                               const Validation& validate = {});

}  // namespace core
