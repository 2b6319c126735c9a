#include "core/cli.hpp"

#include <charconv>
#include <cmath>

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

// learned, without-g, global, covariance, covariance-robust, fixed=S with S a number
// greater than 0, or fixed alone: the usual fixed scale of the target, which the program
// supplies (fixed = 0 here).
std::optional<ScaleVariant> parse_scale(std::string_view text) {
  if (text == "learned") return ScaleVariant{.kind = ScaleKind::learned};
  if (text == "without-g") return ScaleVariant{.kind = ScaleKind::without_g};
  if (text == "global") return ScaleVariant{.kind = ScaleKind::global};
  if (text == "covariance") return ScaleVariant{.kind = ScaleKind::covariance};
  if (text == "covariance-robust") return ScaleVariant{.kind = ScaleKind::covariance_robust};
  if (text == "fixed") return ScaleVariant{.kind = ScaleKind::fixed};
  if (!text.starts_with("fixed=")) return std::nullopt;
  const std::optional<double> s = parse_real(text.substr(6));
  if (!s || !(*s > 0.0) || *s > 1e6) return std::nullopt;
  return ScaleVariant{.kind = ScaleKind::fixed, .fixed = *s};
}

// NAME, or NAME:KEY=VALUE with more KEY=VALUE after commas: a name and every key and
// value not empty, no key twice. Nothing when the text is not of that form.
std::optional<TargetRequest> parse_target(std::string_view text) {
  const std::size_t colon = text.find(':');
  TargetRequest request{.name = std::string(text.substr(0, colon)), .parameters = {}};
  if (request.name.empty()) return std::nullopt;
  if (colon == std::string_view::npos) return request;
  std::string_view rest = text.substr(colon + 1);
  for (;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view entry = rest.substr(0, comma);
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == entry.size()) return std::nullopt;
    const std::string key(entry.substr(0, equals));
    for (const auto& earlier : request.parameters)
      if (earlier.first == key) return std::nullopt;
    request.parameters.emplace_back(key, std::string(entry.substr(equals + 1)));
    if (comma == std::string_view::npos) return request;
    rest.remove_prefix(comma + 1);
  }
}

ParsedArguments usage_error(std::string reason) {
  ParsedArguments parsed;
  parsed.action = ParsedArguments::Action::usage_error;
  parsed.reason = std::move(reason);
  return parsed;
}

}  // namespace

std::optional<double> parse_real(std::string_view text) {
  if (text.empty() || text.size() > 40) return std::nullopt;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) return std::nullopt;
  // from_chars takes no leading '+'; a '+' elsewhere belongs to the exponent.
  const std::string_view digits = text.front() == '+' ? text.substr(1) : text;
  if (text.front() == '+' && !digits.empty() && (digits.front() == '+' || digits.front() == '-')) return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> parse_whole(std::string_view text) {
  const std::string_view digits = !text.empty() && (text.front() == '-' || text.front() == '+') ? text.substr(1) : text;
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return text.front() == '-' ? -value : value;
}

ParsedArguments parse_arguments(std::span<const std::string_view> arguments) {
  // An argument that asks about the program rather than for a run answers wherever it
  // stands, whatever else is given, so that a user can always get it.
  struct Question {
    std::string_view argument;
    ParsedArguments::Action action;
  };
  static constexpr Question questions[] = {
      {"-h", ParsedArguments::Action::help},
      {"--help", ParsedArguments::Action::help},
      {"--version", ParsedArguments::Action::version},
  };
  // The questions in their order: help before the version, wherever each stands.
  for (const Question& question : questions)
    for (const std::string_view argument : arguments)
      if (argument == question.argument) {
        ParsedArguments answer;
        answer.action = question.action;
        return answer;
      }

  ParsedArguments parsed;
  CommandLine& line = parsed.command_line;
  bool check = false;
  bool describe = false;
  bool scale = false;
  // The value of "--NAME VALUE" or "--NAME=VALUE" at argument k (then k is the last
  // argument taken), or nothing when the argument is not that option.
  const auto option_value = [&](std::size_t& k, std::string_view name) -> std::optional<std::string_view> {
    const std::string_view argument = arguments[k];
    if (argument == name) return arguments[++k];
    if (argument.size() > name.size() && argument.starts_with(name) && argument[name.size()] == '=')
      return argument.substr(name.size() + 1);
    return std::nullopt;
  };
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    const std::string_view argument = arguments[k];
    std::string_view value;
    if (argument == "--check") {
      if (check) return usage_error("option '--check' given more than once");
      check = true;
      continue;
    }
    if (argument == "--describe") {
      if (describe) return usage_error("option '--describe' given more than once");
      describe = true;
      continue;
    }
    if (argument == "--exact") {
      if (parsed.command_line.exact) return usage_error("option '--exact' given more than once");
      parsed.command_line.exact = true;
      continue;
    }
    if ((argument == "--scale" || argument == "--set" || argument == "--target") && k + 1 == arguments.size())
      return usage_error("option '" + std::string(argument) + "' needs a value");
    if (argument == "--progress") {
      if (line.progress) return usage_error("option '--progress' given more than once");
      line.progress = true;
      continue;
    }
    if (argument == "--record") {
      if (line.record) return usage_error("option '--record' given more than once");
      line.record = true;
      continue;
    }
    if (const std::optional<std::string_view> mode = option_value(k, "--scale")) {
      if (scale) return usage_error("option '--scale' given more than once");
      const std::optional<ScaleVariant> variant = parse_scale(*mode);
      if (!variant)
        return usage_error("invalid scale '" + std::string(*mode) +
                           "': expected learned, without-g, global, covariance, covariance-robust, fixed or "
                           "fixed=S with S a number greater than 0 and at most 1000000");
      scale = true;
      line.scale = *variant;
      continue;
    }
    if (const std::optional<std::string_view> text = option_value(k, "--target")) {
      if (line.target) return usage_error("option '--target' given more than once");
      line.target = parse_target(*text);
      if (!line.target)
        return usage_error("invalid target '" + std::string(*text) +
                           "': expected NAME or NAME:KEY=VALUE[,KEY=VALUE...], each key once");
      continue;
    }
    if (const std::optional<std::string_view> assignment = option_value(k, "--set")) {
      const std::size_t equals = assignment->find('=');
      if (equals == std::string_view::npos || equals == 0 || equals + 1 == assignment->size())
        return usage_error("invalid setting '" + std::string(*assignment) + "': expected NAME=VALUE");
      const std::string name(assignment->substr(0, equals));
      for (const CommandLine::Override& earlier : line.overrides)
        if (earlier.name == name) return usage_error("setting '" + name + "' given more than once");
      line.overrides.push_back({.name = name, .value = std::string(assignment->substr(equals + 1))});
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
  if (check && describe) return usage_error("options '--check' and '--describe' go alone: give one of them");
  if (check) parsed.action = ParsedArguments::Action::check;
  if (describe) parsed.action = ParsedArguments::Action::describe;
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
  std::string text = "Usage: " + std::string(info.name) +
                     " [--seed N] [--exact] [--check] [--scale MODE] [--set NAME=VALUE]... [--record]\n"
                     "       [--progress] [--target NAME[:KEY=VALUE,...]] [--describe] [--version] [-h | --help]\n\n";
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
      "  --scale MODE  the proposal scale: learned (the default, the experiment as\n"
      "             defined), without-g (exp(beta) times the tail factor, no g), global\n"
      "             (exp(beta) alone), covariance (a normal proposal with the adaptation\n"
      "             run's empirical covariance, frozen for the chains), covariance-robust\n"
      "             (a factor steered towards acceptance 0.234, frozen for the chains),\n"
      "             fixed=S (S everywhere, no adaptation run) or fixed (the usual\n"
      "             S = 2.38 / sqrt(dimension) times the target's sd)\n"
      "  --set NAME=VALUE  change a setting of the experiment (repeatable): alpha1,\n"
      "             alpha2, bn, beta (its start), C, ggamma, height, width, eta_exponent,\n"
      "             iterations, chains, chain_length, trials, memory_gib (the most\n"
      "             memory the run may need, 2 GiB unless raised), table_origin,\n"
      "             table_spacing, table_cells, graphsp, graphleft, graphright,\n"
      "             graphbottom, graphtop, and with a covariance scale cov_epsilon,\n"
      "             cov_start, robust_step, robust_exponent; each is checked against its range and a\n"
      "             setting the program does not have is refused\n"
      "  --record   also write run.json: the program, seed, settings, scale, build\n"
      "             and threads of the run, marked complete as the run's last act\n"
      "  --progress report the progress of the long phases (adaptation run, grid files,\n"
      "             chains, estimate) on standard error, each line with the wall time so\n"
      "             far; standard output and the files are the same bytes either way\n"
      "  --target NAME[:KEY=VALUE,...]  sample another target, the scale model as\n"
      "             defined; on the line student-t (df), scale-mixture (wide, weight),\n"
      "             two-modes (separation); in the plane ridge (b), funnel (sd),\n"
      "             mixture (separation), correlated (rho); a parameter not given\n"
      "             takes its default\n"
      "  --describe print the experiment that the other options would run, as JSON\n"
      "             (program, target, scale, settings with their ranges, sizes, table,\n"
      "             grid axes, the files the run writes, the report's points), and\n"
      "             exit: status 2 (with the reason) where --check refuses; no file\n"
      "             is touched\n"
      "  --version  print the program's name and the project's version (MAJOR.MINOR.PATCH)\n"
      "             on standard output and exit with status 0\n"
      "  -h, --help print this help on standard output and exit with status 0\n\n"
      "Environment:\n"
      "  OMP_NUM_THREADS  the number of threads (1 to 2147483647); the results are\n"
      "                   the same bytes for every number\n";
  return text;
}

std::string usage_message(const ProgramInfo& info, std::string_view reason) {
  return std::string(info.name) + ": " + std::string(reason) + "\n\n" + usage(info);
}

}  // namespace core
