// What every kind of program does when it cannot finish: a result file that cannot be
// opened or written, a console that cannot be written, a command line or thread count
// that is not a valid run, too little memory for the run or its threads. Each case
// gives the exit status, the exact message on standard error and what is left on disk.
//
// In every failure no file after the one the run stops at exists, and every earlier
// file is byte for byte that of the complete run with the same seed and sources cleanly
// in R; where the console is captured, it shows exactly what the complete run shows up
// to the point of failure.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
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
  arguments,            // the command line and the environment alone
  console_closed,       // started with standard output closed
  console_to_dev_full,  // standard output is /dev/full
  // Standard output is a file on a file system of 8 KiB (a tmpfs: mounting needs root,
  // so the case is skipped without it).
  console_on_full_file_system,
  memory_limit,  // the address space is limited, as `ulimit -v` limits it
  // The same, met once the adaptation run is complete: the console shows the complete
  // run's console through the adaptation's last line, and no file is touched.
  memory_limit_after_adaptation,
  complete,      // the run must finish, whatever the situation of the case
};

struct Case {
  std::string name;
  const Kind* kind;
  Situation situation;
  // The first file not written complete: the one that fails in the result-file
  // situations; empty when the run writes every file.
  std::string file;
  std::vector<std::string> arguments;
  int exit_status;
  std::string standard_error;
  std::string standard_output;  // for the command-line cases: all of it
  std::vector<std::string> environment = {};  // NAME=VALUE, after OMP_NUM_THREADS=1
  std::uint64_t address_space_kib = 0;        // for memory_limit
  std::uint64_t stack_kib = 0;                // for memory_limit: the threads' stacks, or the usual
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string open_failure(const std::string& file) { return "Unable to open output file '" + file + "'.\n"; }
std::string write_failure(const std::string& file) { return "Unable to write output file '" + file + "'.\n"; }

std::string usage_error(const Kind& kind, const std::string& reason) {
  return std::string(kind.info.name) + ": " + reason + "\n\n" + core::usage(kind.info);
}

const std::string console_failure = "Unable to write standard output.\n";

// Values in their ranges that give a run nothing it can use, refused as a command line
// that is not a valid run: a bn whose terms of g overflow (NaN everywhere) or vanish
// between any two states apart (g learns nothing), a run
// larger than its memory limit, a target whose moments overflow or whose density is NaN
// where the adaptation run starts, and a usual fixed scale that is infinite.
std::vector<Case> meaningless_value_cases(const Kind& kind) {
  const std::string first = kind.files.front();
  const std::string& k = kind.name;
  std::vector<Case> cases{
      {k + "_bn_subnormal", &kind, Situation::arguments, first, {"--seed", "1", "--set", "bn=1e-320"}, 2,
       usage_error(kind, "setting 'bn' (1e-320) is too small: the terms of g, K x eta / bn with |K| at most 1, would "
                         "overflow a double and make g NaN; expected bn at least 1.1125369292536007e-308"),
       ""},
  };
  // The memory the run needs, estimated before anything is allocated, above the limit
  // that memory_gib sets (2 GiB unless raised).
  const std::map<std::string, std::string> needs{
      {norm1d.name, "2304 MiB (chains 2289 MiB, record 9 MiB, table 1 MiB, grid 0 MiB)"},
      {grid.name, "4606 MiB (chains 4578 MiB, record 10 MiB, table 1 MiB, grid 13 MiB)"},
      {no_grid.name, "4593 MiB (chains 4578 MiB, record 10 MiB, table 1 MiB, grid 0 MiB)"},
      {base.name, "4605 MiB (chains 4578 MiB, record 10 MiB, table 0 MiB, grid 13 MiB)"},
      {run4.name, "4606 MiB (chains 4578 MiB, record 10 MiB, table 1 MiB, grid 13 MiB)"}};
  cases.push_back({k + "_memory_above_the_limit", &kind, Situation::arguments, first,
                   {"--seed", "1", "--set", "chains=100", "--set", "chain_length=3000000"}, 2,
                   usage_error(kind, "the run needs about " + needs.at(k) +
                                         ", more than memory_gib = 2 GiB: --set memory_gib=N raises the limit"),
                   ""});
  const std::string finite = ": expected parameters whose moments are finite";
  if (&kind == &norm1d) {
    cases.push_back({k + "_bn_without_effect", &kind, Situation::arguments, first, {"--set", "bn=1e-300"}, 2,
                     usage_error(kind, "settings 'bn' (1e-300) and 'width' (5) leave g without effect: the kernel "
                                       "term K(d / bn) is 0 at every distance d of at least 2.220446049250313e-16 (the "
                                       "spacing of doubles at 1), so g is 0 but at the record's own states; expected "
                                       "bn at least 2.24e-17"),
                     ""});
    cases.push_back({k + "_target_sd_overflows", &kind, Situation::arguments, first,
                     {"--target", "two-modes:separation=1e308", "--scale", "fixed"}, 2,
                     usage_error(kind, "target 'two-modes' with separation = 1e+308 has an sd that overflows a double" +
                                           finite),
                     ""});
    return cases;
  }
  cases.push_back({k + "_usual_fixed_scale_infinite", &kind, Situation::arguments, first,
                   {"--target", "funnel:sd=40", "--scale", "fixed"}, 2,
                   usage_error(kind, "the usual fixed scale 2.38 / sqrt(2) x sd is infinite for target 'funnel' with "
                                     "these parameters (the mean of its coordinates' variances overflows a double): "
                                     "give fixed=S"),
                   ""});
  cases.push_back({k + "_target_sd_overflows", &kind, Situation::arguments, first,
                   {"--target", "funnel:sd=1e308"}, 2,
                   usage_error(kind, "target 'funnel' with sd = 1e+308 has an sd of coordinate 2 that overflows a "
                                     "double" + finite),
                   ""});
  cases.push_back({k + "_target_nan_at_the_start", &kind, Situation::arguments, first,
                   {"--target", "funnel:sd=1e-200", "--check"}, 2,
                   usage_error(kind, "target 'funnel' with sd = 1e-200 has a log density that is NaN at the origin, "
                                     "where the adaptation run starts: expected parameters whose density is defined "
                                     "there"),
                   ""});
  return cases;
}

std::vector<Case> cases_of(const Kind& kind) {
  const std::string first = kind.files.front();
  const std::string& k = kind.name;
  const std::string range = "': expected a whole number from 0 to 4294967295";
  const std::string threads = "': expected a whole number from 1 to 2147483647, or a list of them separated by commas";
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
      {k + "_seed_negative", &kind, Situation::arguments, first, {"--seed", "-1"}, 2,
       usage_error(kind, "invalid seed '-1" + range), ""},
      {k + "_seed_too_large", &kind, Situation::arguments, first, {"--seed=4294967296"}, 2,
       usage_error(kind, "invalid seed '4294967296" + range), ""},
      {k + "_seed_not_a_number", &kind, Situation::arguments, first, {"--seed", "12x"}, 2,
       usage_error(kind, "invalid seed '12x" + range), ""},
      {k + "_seed_empty", &kind, Situation::arguments, first, {"--seed", ""}, 2,
       usage_error(kind, "invalid seed '" + range), ""},
      {k + "_seed_repeated", &kind, Situation::arguments, first, {"--seed", "1", "--seed", "2"}, 2,
       usage_error(kind, "option '--seed' given more than once"), ""},
      {k + "_unknown_option", &kind, Situation::arguments, first, {"--verbose"}, 2,
       usage_error(kind, "unknown argument '--verbose'"), ""},
      {k + "_help_among_other_arguments", &kind, Situation::arguments, first,
       {"--seed", "-1", "--help", "--bogus"}, 0, "", core::usage(kind.info)},
      {k + "_thread_count_zero", &kind, Situation::arguments, first, seed_arguments, 2,
       usage_error(kind, "invalid OMP_NUM_THREADS '0" + threads), "", {"OMP_NUM_THREADS=0"}},
      {k + "_thread_count_not_a_number", &kind, Situation::arguments, first, seed_arguments, 2,
       usage_error(kind, "invalid OMP_NUM_THREADS 'all" + threads), "", {"OMP_NUM_THREADS=all"}},
      {k + "_thread_count_checked", &kind, Situation::arguments, first, {"--check", "--seed", "1"}, 2,
       usage_error(kind, "invalid OMP_NUM_THREADS '" + threads), "", {"OMP_NUM_THREADS="}},
      // The runtime reads the same list without a word on standard error.
      {k + "_thread_count_list_with_spaces", &kind, Situation::complete, "", seed_arguments, 0, "", "",
       {"OMP_NUM_THREADS= 2 , 1 "}},
      {k + "_console_closed", &kind, Situation::console_closed, first, seed_arguments, 3,
       "Unable to write standard output: it is closed.\n", ""},
      // The console is flushed before each file is opened: the first one fails.
      {k + "_console_to_dev_full", &kind, Situation::console_to_dev_full, first, seed_arguments, 3,
       console_failure, ""},
      {k + "_help_to_dev_full", &kind, Situation::console_to_dev_full, first, {"--help"}, 3, console_failure, ""},
      // 64 threads need 63 stacks (of 8 MiB under the usual `ulimit -s`, and more than
      // 12000 KiB in all down to stacks of 256 KiB) beside the program's own memory; the
      // run alone fits in 12000 KiB. The message comes before any console line.
      {k + "_threads_cannot_start", &kind, Situation::memory_limit, first, seed_arguments, 5,
       "Unable to start 64 threads: the system refused to create a thread (OMP_NUM_THREADS sets fewer).\n", "",
       {"OMP_NUM_THREADS=64"}, 12000},
      // Two threads with stacks of 64 MiB: the run and its team start from about 80000
      // KiB, while the two threads that the production chains hold at once need two
      // stacks more (up to 260000 KiB in all). They are tried once the adaptation run is
      // complete, before any file.
      {k + "_chain_threads_cannot_start", &kind, Situation::memory_limit_after_adaptation, first, seed_arguments, 5,
       "Unable to start the 2 threads of the production chains: the system refused to create a thread "
       "(OMP_NUM_THREADS sets fewer).\n",
       "", {"OMP_NUM_THREADS=2"}, 150000, 65536},
  };
}

// The full-size program alone: its run needs more than 8000 KiB on one thread, while
// the program and its libraries start in less (from about 6500 KiB; the small runs need
// too little for a margin), and its console passes 8192 bytes before the first file.
std::vector<Case> full_size_cases() {
  const std::string& k = norm1d.name;
  return {
      {k + "_out_of_memory", &norm1d, Situation::memory_limit, "gvals", seed_arguments, 4, "Out of memory.\n", "",
       {}, 8000},
      {k + "_console_on_full_file_system", &norm1d, Situation::console_on_full_file_system, "gvals",
       seed_arguments, 3, console_failure, ""},
  };
}

std::vector<Case> failure_table() {
  std::vector<Case> table = full_size_cases();
  for (const Kind* kind : kinds) {
    for (Case& c : cases_of(*kind)) table.push_back(std::move(c));
    for (Case& c : meaningless_value_cases(*kind)) table.push_back(std::move(c));
  }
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
ProcessResult run_in(const Case& c, const fs::path& folder, const fs::path& standard_output) {
  std::vector<std::string> environment = one_thread;
  environment.insert(environment.end(), c.environment.begin(), c.environment.end());
  return test_support::run_process(
      executable(c), c.arguments,
      {.working_directory = folder,
       .environment = environment,
       .as_unprivileged_user = c.situation == Situation::folder_not_writable && geteuid() == 0,
       .standard_output = standard_output,
       .close_standard_output = c.situation == Situation::console_closed,
       .address_space_kib = c.address_space_kib,
       .stack_kib = c.stack_kib});
}

// A tmpfs of 8 KiB mounted on a fresh folder, unmounted with the object.
class SmallFileSystem {
 public:
  SmallFileSystem() {
    if (mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, "size=8k") == 0) mounted_ = true;
    else error_ = std::strerror(errno);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  ~SmallFileSystem() {
    if (mounted_) umount2(folder_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  fs::path path() const { return folder_.path(); }

 private:
  TemporaryDirectory folder_;
  bool mounted_ = false;
  std::string error_;
};

// A file's bytes, the report's lines of processor times left out, as they vary.
std::string comparable(const fs::path& folder, const std::string& name) {
  const std::string bytes = read_file(folder / name);
  return name == "out" ? test_support::without_timing_lines(bytes) : bytes;
}

// A complete run of the kind with the same seed, once per test process.
struct Reference {
  std::string console;
  std::map<std::string, std::string> files;  // the report without its lines of times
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
    if (fs::exists(folder.path() / name)) made.files[name] = comparable(folder.path(), name);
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

// The console of a complete run through the adaptation run's last line, "final beta =
// ...\n" and the empty line after it.
std::string console_through_adaptation(const std::string& console) {
  const std::size_t at = console.find("final beta = ");
  if (at == std::string::npos) {
    ADD_FAILURE() << "the complete run has no adaptation run";
    return {};
  }
  return console.substr(0, console.find("\n\n", at) + 2);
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
  std::optional<SmallFileSystem> small;
  fs::path standard_output;  // captured when empty
  switch (c.situation) {
    case Situation::folder_not_writable:
      fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
      break;
    case Situation::taken_by_folder: fs::create_directory(placed); break;
    case Situation::links_to_dev_full: fs::create_symlink("/dev/full", placed); break;
    case Situation::console_to_dev_full: standard_output = "/dev/full"; break;
    case Situation::console_on_full_file_system:
      if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
      small.emplace();
      if (!small->mounted()) GTEST_SKIP() << "no tmpfs could be mounted: " << small->error();
      standard_output = small->path() / "log";
      break;
    case Situation::arguments:
    case Situation::console_closed:
    case Situation::memory_limit:
    case Situation::memory_limit_after_adaptation:
    case Situation::complete: break;
  }

  const ProcessResult result = run_in(c, folder.path(), standard_output);
  EXPECT_EQ(result.exit_status, c.exit_status);
  EXPECT_EQ(result.standard_error, c.standard_error);

  switch (c.situation) {
    case Situation::arguments: EXPECT_EQ(result.standard_output, c.standard_output); break;
    case Situation::console_closed:
    case Situation::console_to_dev_full:
    case Situation::memory_limit:
      EXPECT_EQ(result.standard_output, "") << "nothing printed, or nothing captured";
      break;
    case Situation::console_on_full_file_system:
      EXPECT_EQ(read_file(standard_output), reference(kind).console.substr(0, 8192))
          << "the complete run's console as far as the file system holds it";
      break;
    case Situation::complete: EXPECT_EQ(result.standard_output, reference(kind).console); break;
    case Situation::memory_limit_after_adaptation:
      EXPECT_EQ(result.standard_output, console_through_adaptation(reference(kind).console))
          << "the complete run's console through the adaptation run, and nothing after";
      break;
    case Situation::folder_not_writable:
    case Situation::taken_by_folder:
    case Situation::links_to_dev_full:
      EXPECT_EQ(result.standard_output, console_through_announcement(kind, reference(kind).console, c.file))
          << "the console of the complete run up to the failing file, and nothing after";
      break;
  }

  const auto stop = std::find(kind.files.begin(), kind.files.end(), c.file);
  ASSERT_TRUE(c.file.empty() || stop != kind.files.end()) << c.file;
  const std::vector<std::string> before(kind.files.begin(), stop);
  std::set<std::string> left(before.begin(), before.end());
  if (c.situation == Situation::taken_by_folder || c.situation == Situation::links_to_dev_full) left.insert(c.file);
  EXPECT_EQ(file_names(folder.path()), left) << "the files before the one the run stops at, and no later one";
  if (c.situation == Situation::taken_by_folder) {
    EXPECT_TRUE(fs::is_empty(placed));
  }
  if (c.situation == Situation::links_to_dev_full) {
    EXPECT_TRUE(fs::is_symlink(placed));
  }

  std::vector<std::string> r_files;
  for (const std::string& name : before) {
    ASSERT_TRUE(reference(kind).files.contains(name)) << name;
    EXPECT_TRUE(comparable(folder.path(), name) == reference(kind).files.at(name))
        << name << " differs from the same file of the complete run";
    if (name != "out") r_files.push_back(name);
  }
  expect_sources_cleanly_in_r(folder.path(), r_files);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureTable, testing::ValuesIn(failure_table()),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
