#pragma once

#include <utility>

#include "core/cli.hpp"
#include "core/output.hpp"

namespace core {

// Steps 1 to 4 of run_program below.
CommandLine start_program(int argc, const char* const* argv, const ProgramInfo& info,
                          const Validation& validate = {}, const Describer& describe = {});
// Step 6.
void finish_program();

// Whether threads + team_threads more threads start beside those the process has now:
// `threads` with the stack size a new thread takes by default (as the C++ library's
// threads take it), then team_threads with that of the OpenMP runtime's threads, all
// started in the process itself and standing at once before they end. So a phase that
// will start them on its own (the runtime ends the process when it cannot start a team)
// can fail first, with a message of its own. Call it where no parallel region runs.
bool threads_start_beside(int threads, int team_threads);

// Everything a program does around its run, in this order:
//   1. a standard descriptor (0, 1, 2) that is closed is given /dev/null, so that no
//      result file takes its number and a message meant for the console lands in it;
//      when it is standard output that was closed, the program fails with status 3;
//   2. from here on a failed allocation ends the program with "Out of memory.\n" and
//      status 4, wherever it happens (also within a parallel loop);
//   3. the command line is read: --help prints the usage (checked as the console is)
//      and exits 0; an invalid command line (its form, or what validate finds of its
//      settings), or an OMP_NUM_THREADS that the program does not accept, exits 2 with
//      the reason and the usage; --check of a valid command line exits 0, and
//      --describe prints what describe gives (checked as the console is) and exits 0;
//   4. the team of OpenMP threads is started, and a team that cannot be started ends
//      the program with status 5 and a message of its own; so does the OpenMP runtime
//      when it ends the run later (after its own message);
//   5. the body runs with the command line;
//   6. standard output is flushed, and a failure fails with status 3.
// Steps 1 to 4 come before any file is touched. Returns 0, the status of a finished
// run; every failure ends the program through fail().
template <class Body>
int run_program(int argc, const char* const* argv, const ProgramInfo& info, Body&& body,
                const Validation& validate = {}, const Describer& describe = {}) {
  const CommandLine command_line = start_program(argc, argv, info, validate, describe);
  std::forward<Body>(body)(command_line);
  finish_program();
  return 0;
}

}  // namespace core
