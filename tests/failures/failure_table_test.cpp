// What every kind of program does when it cannot finish: a result file that cannot be
// opened or written, and a command line that is not a valid run. Each case gives the
// exit status, the exact message on standard error and what is left on disk.
//
// In every failure the console shows exactly what a complete run with the same seed
// shows up to the announcement of the failing file, no later file exists, and every
// earlier file is byte for byte that of the complete run and sources cleanly in R.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/cli.hpp"
#include "programs/ex4-base/definition.hpp"
#include "programs/ex4-kernel2-c2/definition.hpp"
#include "programs/ex4-kernel4-2/definition.hpp"
#include "programs/ex4-run4/definition.hpp"
#include "programs/norm1d-kernel3-14/definition.hpp"
#include "tests/support/files.hpp"
#include "tests/support/process.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::file_names;
using test_support::ProcessResult;
using test_support::read_file;
using test_support::TemporaryDirectory;

// One kind of program. Result-file cases run `program`; command-line cases run the
// real program, whose main stops before any work.
struct Kind {
  std::string name;  // prefix of the case names
  core::ProgramInfo info;
  fs::path program;
  std::vector<std::string> files;   // in the order they are written
  std::string report_announcement;  // the console line printed just before "out" is opened
};

const std::vector<std::string> grid_kind_files{"gvals",  "sigvals", "xvals",  "xlist1", "xlist2",
                                               "xlist3", "xlist4",  "xlist5", "out"};
const std::vector<std::string> no_grid_kind_files{"xvals",  "xlist1", "xlist2", "xlist3",
                                                  "xlist4", "xlist5", "out"};

fs::path small_program(const std::string& name) { return fs::path(SMALL_PROGRAM_DIR) / ("small-" + name); }

const Kind norm1d{"norm1d_kernel3_14", norm1d_kernel3_14::Definition::info,
                  test_support::program_path("norm1d-kernel3-14"), grid_kind_files,
                  "Writing final vals ...\n"};
const Kind grid{"ex4_kernel2_c2", ex4_kernel2_c2::Definition::info, small_program("ex4-kernel2-c2"), grid_kind_files,
                "testing alpha ...\n"};
const Kind no_grid{"ex4_kernel4_2", ex4_kernel4_2::Definition::info, small_program("ex4-kernel4-2"), no_grid_kind_files,
                   "testing alpha ...\n"};
const Kind base{"ex4_base", ex4_base::Definition::info, small_program("ex4-base"), grid_kind_files, "testing alpha ...\n"};
const Kind run4{"ex4_run4", ex4_run4::Definition::info, small_program("ex4-run4"), grid_kind_files, "testing alpha ...\n"};

const std::vector<const Kind*> kinds{&norm1d, &grid, &no_grid, &base, &run4};

const std::vector<std::string> seed_arguments{"--seed", "12345"};

enum class Situation {
  folder_not_writable,  // the current directory: nothing can be created in it
  taken_by_folder,      // the file's name is a folder
  links_to_dev_full,    // the file is a symbolic link to /dev/full: every write fails
  arguments,            // the command line alone
};

struct Case {
  std::string name;
  const Kind* kind;
  Situation situation;
  std::string file;  // the file that fails, for the result-file situations
  std::vector<std::string> arguments;
  int exit_status;
  std::string standard_error;
  std::string standard_output;  // for the command-line cases: all of it
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string open_failure(const std::string& file) { return "Unable to open output file '" + file + "'.\n"; }
std::string write_failure(const std::string& file) { return "Unable to write output file '" + file + "'.\n"; }

std::string usage_error(const Kind& kind, const std::string& reason) {
  return std::string(kind.info.name) + ": " + reason + "\n\n" + core::usage(kind.info);
}

std::vector<Case> cases_of(const Kind& kind) {
  const std::string first = kind.files.front();
  const std::string& k = kind.name;
  const std::string range = "': expected a whole number from 0 to 4294967295";
  return {
      {k + "_folder_not_writable", &kind, Situation::folder_not_writable, first, seed_arguments, 1,
       open_failure(first), ""},
      {k + "_" + first + "_is_a_folder", &kind, Situation::taken_by_folder, first, seed_arguments, 1,
       open_failure(first), ""},
      {k + "_xlist3_is_a_folder", &kind, Situation::taken_by_folder, "xlist3", seed_arguments, 1,
       open_failure("xlist3"), ""},
      {k + "_out_is_a_folder", &kind, Situation::taken_by_folder, "out", seed_arguments, 1, open_failure("out"),
       ""},
      {k + "_" + first + "_links_to_dev_full", &kind, Situation::links_to_dev_full, first, seed_arguments, 1,
       write_failure(first), ""},
      {k + "_xlist2_links_to_dev_full", &kind, Situation::links_to_dev_full, "xlist2", seed_arguments, 1,
       write_failure("xlist2"), ""},
      {k + "_out_links_to_dev_full", &kind, Situation::links_to_dev_full, "out", seed_arguments, 1,
       write_failure("out"), ""},
      {k + "_seed_negative", &kind, Situation::arguments, "", {"--seed", "-1"}, 2,
       usage_error(kind, "invalid seed '-1" + range), ""},
      {k + "_seed_too_large", &kind, Situation::arguments, "", {"--seed=4294967296"}, 2,
       usage_error(kind, "invalid seed '4294967296" + range), ""},
      {k + "_seed_not_a_number", &kind, Situation::arguments, "", {"--seed", "12x"}, 2,
       usage_error(kind, "invalid seed '12x" + range), ""},
      {k + "_seed_empty", &kind, Situation::arguments, "", {"--seed", ""}, 2,
       usage_error(kind, "invalid seed '" + range), ""},
      {k + "_seed_repeated", &kind, Situation::arguments, "", {"--seed", "1", "--seed", "2"}, 2,
       usage_error(kind, "option '--seed' given more than once"), ""},
      {k + "_unknown_option", &kind, Situation::arguments, "", {"--verbose"}, 2,
       usage_error(kind, "unknown argument '--verbose'"), ""},
      {k + "_help_among_other_arguments", &kind, Situation::arguments, "", {"--seed", "-1", "--help", "--bogus"},
       0, "", core::usage(kind.info)},
  };
}

std::vector<Case> failure_table() {
  std::vector<Case> table;
  for (const Kind* kind : kinds)
    for (Case& c : cases_of(*kind)) table.push_back(std::move(c));
  return table;
}

// The real program for a command-line case, else the kind's program.
fs::path executable(const Case& c) {
  if (c.situation == Situation::arguments)
    return test_support::program_path(std::string(c.kind->info.name));
  return c.kind->program;
}

// Threads change no result; with one thread each, many cases run side by side without
// the threads of one program waiting on those of another.
const std::vector<std::string> one_thread{"OMP_NUM_THREADS=1"};

// As root every write succeeds whatever the permissions, so there the program runs as
// nobody, who may not write in a folder of mode 0555 owned by root.
ProcessResult run_in(const Case& c, const fs::path& folder) {
  return test_support::run_process(executable(c), c.arguments,
                                   {.working_directory = folder,
                                    .environment = one_thread,
                                    .as_unprivileged_user = c.situation == Situation::folder_not_writable &&
                                                            geteuid() == 0});
}

// A complete run of the kind with the same seed, once per test process.
struct Reference {
  std::string console;
  std::map<std::string, std::string> files;  // every file but the report, whose times vary
};

const Reference& reference(const Kind& kind) {
  static std::map<std::string, Reference> references;
  if (const auto found = references.find(kind.name); found != references.end()) return found->second;
  TemporaryDirectory folder;
  const ProcessResult result = test_support::run_process(kind.program, seed_arguments,
                                                         {.working_directory = folder.path(), .environment = one_thread});
  EXPECT_EQ(result.exit_status, 0) << "the complete run";
  EXPECT_EQ(file_names(folder.path()), std::set<std::string>(kind.files.begin(), kind.files.end()));
  Reference made{result.standard_output, {}};
  for (const std::string& name : kind.files)
    if (name != "out" && fs::exists(folder.path() / name)) made.files[name] = read_file(folder.path() / name);
  return references.emplace(kind.name, std::move(made)).first->second;
}

// The console of a complete run up to and including the line that announces the file.
std::string console_through_announcement(const Kind& kind, const std::string& console, const std::string& file) {
  std::string announcement = "Writing " + file + " ...\n";
  int occurrence = 1;
  if (file.starts_with("xlist")) {
    announcement = "Writing xlist vals ...\n";
    occurrence = std::stoi(file.substr(5));
  } else if (file == "out") {
    announcement = kind.report_announcement;
  }
  std::size_t at = 0;
  for (int k = 0; k < occurrence; ++k) {
    at = console.find(announcement, k == 0 ? 0 : at + announcement.size());
    if (at == std::string::npos) {
      ADD_FAILURE() << "the complete run never announces " << file;
      return {};
    }
  }
  return console.substr(0, at + announcement.size());
}

// Sources each file in a fresh R environment in which the plotting commands of the
// trailers do nothing; R stops with an error on any incomplete or malformed file.
void expect_sources_cleanly_in_r(const fs::path& folder, const std::vector<std::string>& files) {
  if (files.empty()) return;
  ASSERT_STRNE(RSCRIPT, "") << "Rscript was not found when the build was configured";
  const std::string script =
      "for (file in commandArgs(TRUE)) {"
      "  env <- new.env();"
      "  env$hist <- function(...) invisible(NULL);"
      "  env$plot <- function(...) invisible(NULL);"
      "  sys.source(file, envir = env)"
      "}";
  std::vector<std::string> arguments{"--vanilla", "-e", script};
  arguments.insert(arguments.end(), files.begin(), files.end());
  const ProcessResult r = test_support::run_process(RSCRIPT, arguments, {.working_directory = folder, .environment = {}});
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(r.standard_error, "");
}

class FailureTable : public testing::TestWithParam<Case> {};

TEST_P(FailureTable, Case) {
  const Case& c = GetParam();
  const Kind& kind = *c.kind;
  TemporaryDirectory folder;
  const fs::path placed = folder.path() / c.file;
  switch (c.situation) {
    case Situation::folder_not_writable:
      fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
      break;
    case Situation::taken_by_folder: fs::create_directory(placed); break;
    case Situation::links_to_dev_full: fs::create_symlink("/dev/full", placed); break;
    case Situation::arguments: break;
  }

  const ProcessResult result = run_in(c, folder.path());
  EXPECT_EQ(result.exit_status, c.exit_status);
  EXPECT_EQ(result.standard_error, c.standard_error);

  if (c.situation == Situation::arguments) {
    EXPECT_EQ(result.standard_output, c.standard_output);
    EXPECT_EQ(file_names(folder.path()), std::set<std::string>{}) << "no file is written";
    return;
  }

  const Reference& complete = reference(kind);
  EXPECT_EQ(result.standard_output, console_through_announcement(kind, complete.console, c.file))
      << "the console of the complete run up to the failing file, and nothing after";

  const auto failing = std::find(kind.files.begin(), kind.files.end(), c.file);
  ASSERT_NE(failing, kind.files.end());
  const std::vector<std::string> before(kind.files.begin(), failing);
  std::set<std::string> left(before.begin(), before.end());
  if (c.situation != Situation::folder_not_writable) left.insert(c.file);
  EXPECT_EQ(file_names(folder.path()), left) << "the files before the failing one, and no later one";
  if (c.situation == Situation::taken_by_folder) {
    EXPECT_TRUE(fs::is_empty(placed));
  }
  if (c.situation == Situation::links_to_dev_full) {
    EXPECT_TRUE(fs::is_symlink(placed));
  }

  for (const std::string& name : before) {
    ASSERT_TRUE(complete.files.contains(name)) << name;
    EXPECT_TRUE(read_file(folder.path() / name) == complete.files.at(name))
        << name << " differs from the same file of the complete run";
  }
  expect_sources_cleanly_in_r(folder.path(), before);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureTable, testing::ValuesIn(failure_table()),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
