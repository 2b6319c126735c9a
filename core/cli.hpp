#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/settings.hpp"

namespace core {

// What a program tells about itself in its usage text.
struct ProgramInfo {
  std::string_view name;
  std::string_view summary;  // one or two lines on what sets the experiment apart
};

// --target NAME or NAME:KEY=VALUE,...: the form only; the program checks the name and
// the parameters against its targets.
struct TargetRequest {
  std::string name;
  std::vector<std::pair<std::string, std::string>> parameters;  // KEY=VALUE, in order, each key once
};

struct CommandLine {
  // Replaces the microseconds of the time of day as the value given to srand48.
  std::optional<std::uint32_t> seed;
  // Every value by the plain evaluation: no certified fast path. The output is the same
  // bytes either way; only the time differs.
  bool exact = false;
  // --scale MODE: learned (the default), without-g, global, covariance, covariance-robust
  // or fixed=S.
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
  // --target: a target in place of the experiment's own.
  std::optional<TargetRequest> target;
  // --progress: the long phases' progress on standard error, for a person watching.
  bool progress = false;
};

// The outcome of reading the arguments, without acting on it.
struct ParsedArguments {
  enum class Action { run, help, version, check, describe, usage_error };
  Action action = Action::run;
  CommandLine command_line;
  std::string reason;  // for usage_error: one line naming the argument
};

// -h or --help anywhere wins, then --version anywhere; otherwise "--seed N" or "--seed=N" at most once, N a whole
// number from 0 to 4294967295 written in decimal digits only (leading zeros allowed,
// so any number of digits), "--exact" at most once, "--scale MODE" or "--scale=MODE" at
// most once, "--set NAME=VALUE" (or "--set=NAME=VALUE") any number of times, each name
// once, "--record" at most once, "--progress" at most once, "--target NAME[:KEY=VALUE[,KEY=VALUE...]]" (or
// "--target=...") at most once, each key once, and "--check" at most once: a valid
// command line with --check is Action::check; "--describe" at most once, not with --check:
// a valid command line with --describe is Action::describe.
ParsedArguments parse_arguments(std::span<const std::string_view> arguments);

// A decimal number as a setting takes it: the whole text, optional sign, digits, point
// and exponent; nothing for anything else (inf and nan included).
std::optional<double> parse_real(std::string_view text);
// An optionally signed whole number of at most nine digits.
std::optional<int> parse_whole(std::string_view text);

// What the program checks of a command line beyond its form: the reason it is not a
// valid run, or an empty string.
using Validation = std::function<std::string(const CommandLine&)>;
// What --describe prints of a valid command line: the experiment it would run.
using Describer = std::function<std::string(const CommandLine&)>;

// OMP_NUM_THREADS as the programs accept it: whole numbers from 1 to 2147483647 in
// decimal digits, separated by commas, each with optional white space around it. The
// OpenMP runtime reads the same form (a list gives the thread counts of nested levels)
// and more, and warns on standard error about any value it cannot read.
bool valid_thread_count(std::string_view value);
std::string thread_count_error(std::string_view value);  // the reason for a usage error

std::string usage(const ProgramInfo& info);

// The message of status 2: "PROGRAM: reason", an empty line, the usage.
std::string usage_message(const ProgramInfo& info, std::string_view reason);

}  // namespace core
