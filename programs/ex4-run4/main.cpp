/*
 * Runs the ex4_run4 experiment and returns run_program's result as exit status.
 */
#include "core/program.hpp"
#include "programs/ex4-run4/experiment.hpp"
#include "twodim/run.hpp"

int main(int argc, char** argv) {
  return core::run_program(argc, argv, ex4_run4::info, [](const core::CommandLine& command_line) {
    twodim::run<ex4_run4::experiment>(command_line);
  });
}
