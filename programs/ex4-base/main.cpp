/*
 * Runs the experiment, given as a template argument, with the parsed command line.
 */
#include "core/program.hpp"
#include "programs/ex4-base/experiment.hpp"
#include "twodim/run.hpp"

int main(int argc, char** argv) {
  return core::run_program(argc, argv, ex4_base::info, [](const core::CommandLine& command_line) {
    twodim::run<ex4_base::experiment>(command_line);
  });
}
