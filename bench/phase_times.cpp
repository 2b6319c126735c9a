// phase-times: runs research programs one after another, each in a fresh folder, and prints
// the wall seconds of every phase (from the arrival times of the console messages that open
// and close it) beside the processor seconds the program's own run report gives for it.
//
//   phase-times [--seed N] [--threads T] [--keep DIR] PROGRAM...
//
// The program's standard output is made unbuffered (stdbuf -o0), so each message arrives
// when the program writes it. The threads column is the OpenMP thread count of the runs:
// --threads T (set as OMP_NUM_THREADS), else OMP_NUM_THREADS, else the number of
// processors the runs may use (so "taskset -c 0,1 phase-times ..." shows 2).
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Arrival {
  std::size_t offset;  // position of the message in the console stream
  double seconds;      // wall seconds since the program started
};

struct Console {
  std::string text;
  std::vector<Arrival> arrivals;  // one per chunk read

  // Wall time at which the n-th (0-based) occurrence of the message had arrived.
  std::optional<double> time_of(const std::string& message, int occurrence = 0) const {
    std::size_t at = 0;
    for (int k = 0;; ++k) {
      at = text.find(message, at);
      if (at == std::string::npos) return std::nullopt;
      if (k == occurrence) break;
      at += message.size();
    }
    const std::size_t end = at + message.size();
    for (const Arrival& arrival : arrivals)
      if (arrival.offset >= end) return arrival.seconds;
    return std::nullopt;
  }
};

struct Run {
  int exit_status = -1;
  double wall = 0.0;
  Console console;
  std::map<std::string, double> report_seconds;  // activity -> processor seconds
};

Run run_program(const fs::path& program, const fs::path& folder, const std::vector<std::string>& args,
                const std::optional<int>& threads) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::exit(3);
  const auto started = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (threads) setenv("OMP_NUM_THREADS", std::to_string(*threads).c_str(), 1);
    std::vector<std::string> words{"stdbuf", "-o0", program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp("stdbuf", argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  Run run;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    run.console.text.append(buffer, static_cast<std::size_t>(got));
    const double now = std::chrono::duration<double>(Clock::now() - started).count();
    run.console.arrivals.push_back({run.console.text.size(), now});
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.wall = std::chrono::duration<double>(Clock::now() - started).count();
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  std::ifstream report(folder / "out");
  for (std::string line; std::getline(report, line);) {
    double seconds = 0.0;
    char activity[256] = {};
    if (std::sscanf(line.c_str(), "it takes %lf seconds to %255[^\n]", &seconds, activity) == 2)
      run.report_seconds[activity] = seconds;
  }
  return run;
}

struct Phase {
  std::string name;
  std::string opens;  // console message that opens the phase
  int opens_occurrence;
  std::string closes;  // console message that closes it (its arrival ends the phase)
  int closes_occurrence;
  std::string report_activity;  // the report's "it takes ... seconds to <activity>"
};

bool contains(const Console& console, const std::string& text) {
  return console.text.find(text) != std::string::npos;
}

std::size_t count_of(const Console& console, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = console.text.find(text, at)) != std::string::npos; at += text.size()) ++count;
  return count;
}

// The phases of a run as its console shows them, each with the report line that times it.
std::vector<Phase> phases_of(const Console& console) {
  const bool two_dimensional = contains(console, "X=(");
  const std::string estimate = two_dimensional ? "testing alpha" : "Writing final vals";
  const std::string after_scale = contains(console, "Writing xvals") ? "Writing xvals" : "generating Markov Chain";
  std::vector<Phase> phases;
  phases.push_back({"adaptation", "Here we go!", 0, "final beta", 0, "run the adaptation algorithm"});
  if (contains(console, "computing g and sigma values")) {
    const std::string after_table = contains(console, "Writing gvals") ? "Writing gvals" : after_scale;
    phases.push_back({"tabulation", "computing g and sigma values", 0, after_table, 0, "compute g and sigma"});
    // The report's "plot g and sigma" runs from the tabulation's start to the end of the
    // grid files; without grid files it is a line of zero seconds, left out here.
    if (contains(console, "Writing gvals"))
      phases.push_back({"tabulation+grid", "computing g and sigma values", 0, after_scale, 0, "plot g and sigma"});
  } else if (contains(console, "Writing gvals")) {
    // Without a tabulation message one report line times the tabulation (if any) and the
    // grid files together, under one of two names.
    phases.push_back({"g and sigma", "final beta", 0, after_scale, 0, "plot g and sigma|compute g and sigma"});
  }
  // The chains run side by side from the end of the scale phase (the trajectory, when
  // written, is written first); each header and file comes when its chain is complete, so
  // the chains have one wall time together, and each its own processor time.
  const std::string header = "generating Markov Chain ...\n";
  const std::size_t chains = std::min<std::size_t>(5, count_of(console, "Writing xlist vals"));
  std::string all_chains;
  static const char* ordinal[] = {"first", "second", "third", "fourth", "fifth"};
  for (std::size_t k = 0; k < chains; ++k)
    all_chains += std::string(k > 0 ? "+" : "") + "generate the " + ordinal[k] + " Markov Chain";
  phases.push_back({"chains", after_scale, 0, estimate, 0, all_chains});
  for (std::size_t k = 0; k < chains; ++k)
    phases.push_back({"chain " + std::to_string(k + 1), "", 0, "", 0,
                      std::string("generate the ") + ordinal[k] + " Markov Chain"});
  phases.push_back({"local acceptance", estimate, 0, "Done.", 0, "test the local acceptance"});
  return phases;
}

// The thread count an OpenMP program started from here gets: OMP_NUM_THREADS when set,
// else one thread per processor this process may run on (taskset narrows that set).
std::string default_threads() {
  if (const char* value = std::getenv("OMP_NUM_THREADS"); value && *value) return value;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return std::to_string(CPU_COUNT(&cpus));
  return std::to_string(std::thread::hardware_concurrency());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> program_args;
  std::optional<int> threads;
  std::optional<fs::path> keep;
  std::vector<fs::path> programs;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--seed" && k + 1 < argc) {
      program_args = {"--seed", argv[++k]};
    } else if (arg == "--threads" && k + 1 < argc) {
      threads = std::atoi(argv[++k]);
    } else if (arg == "--keep" && k + 1 < argc) {
      keep = argv[++k];
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "usage: phase-times [--seed N] [--threads T] [--keep DIR] PROGRAM...\n");
      return 2;
    } else {
      programs.emplace_back(fs::absolute(arg));
    }
  }
  const std::string thread_label = threads ? std::to_string(*threads) : default_threads();
  std::printf("%-18s %7s  %-17s %9s %9s\n", "program", "threads", "phase", "wall s", "cpu s");
  int worst = 0;
  double total_wall = 0.0;
  for (const fs::path& program : programs) {
    const fs::path folder =
        keep ? *keep / program.filename() : fs::temp_directory_path() / ("phase-times-" + program.filename().string());
    fs::remove_all(folder);
    fs::create_directories(folder);
    const Run run = run_program(program, folder, program_args, threads);
    const std::string name = program.filename().string();
    for (const Phase& phase : phases_of(run.console)) {
      const auto begin = run.console.time_of(phase.opens, phase.opens_occurrence);
      const auto end = run.console.time_of(phase.closes, phase.closes_occurrence);
      std::string cpu_text = "-";
      std::stringstream activities(phase.report_activity);
      for (std::string activity; std::getline(activities, activity, '|');) {
        const auto cpu = run.report_seconds.find(activity);
        if (cpu != run.report_seconds.end()) {
          cpu_text = std::to_string(cpu->second);
          break;
        }
      }
      // The chains together: the sum of their report lines.
      if (phase.report_activity.find('+') != std::string::npos) {
        double sum = 0.0;
        std::stringstream parts(phase.report_activity);
        for (std::string activity; std::getline(parts, activity, '+');) {
          const auto cpu = run.report_seconds.find(activity);
          if (cpu != run.report_seconds.end()) sum += cpu->second;
        }
        cpu_text = std::to_string(sum);
      }
      if (phase.opens.empty())
        std::printf("%-18s %7s  %-17s %9s %9s\n", name.c_str(), thread_label.c_str(), phase.name.c_str(), "",
                    cpu_text.c_str());
      else if (begin && end)
        std::printf("%-18s %7s  %-17s %9.2f %9s\n", name.c_str(), thread_label.c_str(), phase.name.c_str(),
                    *end - *begin, cpu_text.c_str());
    }
    std::printf("%-18s %7s  %-17s %9.2f %9s   exit %d\n", name.c_str(), thread_label.c_str(), "whole run",
                run.wall, "", run.exit_status);
    std::fflush(stdout);
    total_wall += run.wall;
    if (!keep) fs::remove_all(folder);
    if (run.exit_status != 0) worst = 1;
  }
  if (programs.size() > 1)
    std::printf("%-18s %7s  %-17s %9.2f\n", "all programs", thread_label.c_str(), "one after another", total_wall);
  return worst;
}
