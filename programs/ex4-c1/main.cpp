/*
 * Runs the ex4_c1 experiment on the parsed command line and returns run_program's result as exit
 * status.
 */
#include "core/program.hpp"
#include "programs/ex4-c1/experiment.hpp"
#include "twodim/run.hpp"

int main(int argc, char** argv) {
  return core::run_program(argc, argv, ex4_c1::info, [](const core::CommandLine& command_line) {
    twodim::run<ex4_c1::experiment>(command_line);
  });
}
