#include "core/program.hpp"

#include <fcntl.h>
#include <omp.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/version.hpp"

namespace core {

namespace {

// Set when the program ends by a way of its own: fail(), or the end of run_program.
bool ending_by_choice = false;

void report(std::string_view message) {
  std::fflush(stdout);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fflush(stderr);
}

// The OpenMP runtime ends the process with exit(1) when it cannot create a thread or
// allocate memory, after its own message; a loop creates threads again when one with
// fewer threads let the others go, so this can happen after the team was started,
// within the run. Status 1 would read as a failed result file, so an exit that the
// program did not choose leaves with status 5 instead, the streams flushed as exit
// would have flushed them.
void unchosen_exit() {
  if (ending_by_choice) return;
  std::fflush(nullptr);
  report("The OpenMP runtime ended the run (its message is above).\n");
  _exit(exit_thread_start);
}

// The value of OMP_NUM_THREADS when the program does not accept it, else null.
const char* refused_thread_count = nullptr;

// The OpenMP runtime reads OMP_NUM_THREADS in its constructor, before main, and warns
// on standard error about a value it cannot read, so the value is screened earlier:
// from the executable's pre-initialisation array, which the dynamic loader runs before
// the constructor of any shared library. A refused value is taken out of the initial
// environment (the C library's environ is not yet set up, so the entry is removed from
// the array itself); the runtime then starts with its default and says nothing, and
// start_program reports the value as a usage error.
void screen_thread_count(int, char**, char** environment) {
  constexpr std::string_view name = "OMP_NUM_THREADS=";
  char** entry = environment;
  while (*entry != nullptr && std::strncmp(*entry, name.data(), name.size()) != 0) ++entry;
  if (*entry == nullptr || valid_thread_count(*entry + name.size())) return;
  refused_thread_count = *entry + name.size();
  do entry[0] = entry[1];
  while (*entry++ != nullptr);
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const screen_at_start)(int, char**, char**) =
    screen_thread_count;

// Opens /dev/null on every standard descriptor that is closed; open gives the lowest
// free number, so going up from 0 each one takes the number that was closed. Returns
// whether standard output was closed.
bool occupy_closed_standard_descriptors() {
  bool output_closed = false;
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    if (descriptor == 1) output_closed = true;
    if (open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY) != descriptor)
      fail(exit_console_failure, "Unable to open /dev/null for a closed standard descriptor.\n");
  }
  return output_closed;
}

// Builds no string: it runs when memory is exhausted.
void out_of_memory() { fail(exit_out_of_memory, "Out of memory.\n"); }

// A parallel region of this many threads. It must do something, or the compiler drops
// it; the size of the team is what it reads.
int start_team(int threads) {
  int started = 0;
#pragma omp parallel num_threads(threads)
#pragma omp single
  started = omp_get_num_threads();
  return started;
}

// Whether a team of this many threads starts, tried in a child process: the OpenMP
// runtime ends the process that fails to create a thread (with its own message and
// status 1), so the program itself cannot survive the attempt. The child is a copy of
// this process before any thread or file exists, with the same limits and the same
// memory in use, so it meets what the program would meet; its standard error goes to
// /dev/null, and it leaves with _exit, so that no buffer is flushed twice.
bool team_starts_in_a_child(int threads) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 2) < 0) _exit(1);
    start_team(threads);
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts the team that every parallel loop takes its threads from. Once it stands, a
// loop creates threads only to replace ones that left after a loop with fewer threads.
void start_threads() {
  const int threads = omp_get_max_threads();
  if (threads == 1) return;
  if (!team_starts_in_a_child(threads))
    fail(exit_thread_start, "Unable to start " + std::to_string(threads) +
                                " threads: the system refused to create a thread "
                                "(OMP_NUM_THREADS sets fewer).\n");
  start_team(threads);
}

}  // namespace

void fail(int status, std::string_view message) {
  ending_by_choice = true;
  report(message);
  std::exit(status);
}

namespace {

// The stack size of the OpenMP runtime's threads: that of a thread of the team; the
// size a new thread takes by default when the team is the caller alone.
std::size_t team_stack_size(std::size_t default_size) {
  std::size_t size = default_size;
  const int threads = omp_get_max_threads();
  if (threads == 1) return size;
#pragma omp parallel num_threads(threads)
  if (pthread_attr_t attributes; omp_get_thread_num() == 1 && pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
  }
  return size;
}

}  // namespace

bool threads_start_beside(int threads, int team_threads) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  std::size_t default_size = 0;
  pthread_attr_getstacksize(&attributes, &default_size);
  const std::size_t team_size = team_stack_size(default_size);
  // Each thread waits until every one has been started or one could not be.
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  const std::function<void()> wait = [&] {
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return release; });
  };
  std::vector<pthread_t> started;
  bool all = true;
  for (int k = 0; k < threads + team_threads && all; ++k) {
    pthread_attr_setstacksize(&attributes, k < threads ? default_size : team_size);
    pthread_t thread{};
    const auto body = [](void* w) -> void* {
      (*static_cast<const std::function<void()>*>(w))();
      return nullptr;
    };
    all = pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&wait)) == 0;
    if (all) started.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  for (const pthread_t thread : started) pthread_join(thread, nullptr);
  return all;
}

void finish_program() {
  flush_console();
  ending_by_choice = true;
}

CommandLine start_program(int argc, const char* const* argv, const ProgramInfo& info,
                          const Validation& validate, const Describer& describe) {
  if (occupy_closed_standard_descriptors())
    fail(exit_console_failure, "Unable to write standard output: it is closed.\n");
  std::set_new_handler(out_of_memory);

  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  ParsedArguments parsed = parse_arguments(arguments);
  if (validate && (parsed.action == ParsedArguments::Action::run || parsed.action == ParsedArguments::Action::check ||
                   parsed.action == ParsedArguments::Action::describe)) {
    std::string reason = validate(parsed.command_line);
    if (!reason.empty()) {
      parsed.action = ParsedArguments::Action::usage_error;
      parsed.reason = std::move(reason);
    }
  }
  switch (parsed.action) {
    case ParsedArguments::Action::help:
      say_text(usage(info));
      flush_console();
      std::exit(0);
    case ParsedArguments::Action::version:
      say_text(std::string(info.name) + " " + std::string(project_version) + "\n");
      flush_console();
      std::exit(0);
    case ParsedArguments::Action::usage_error: fail(exit_usage, usage_message(info, parsed.reason));
    case ParsedArguments::Action::check:
    case ParsedArguments::Action::describe:
    case ParsedArguments::Action::run: break;
  }
  if (refused_thread_count != nullptr)
    fail(exit_usage, usage_message(info, thread_count_error(refused_thread_count)));
  if (parsed.action == ParsedArguments::Action::check) std::exit(0);
  if (parsed.action == ParsedArguments::Action::describe) {
    if (describe) say_text(describe(parsed.command_line));
    flush_console();
    std::exit(0);
  }

  if (parsed.command_line.progress) enable_progress();
  std::atexit(unchosen_exit);
  start_threads();
  return parsed.command_line;
}

}  // namespace core
