/*
 * Runs the ex4_kernel4_2 experiment from experiment.hpp and returns run_program's result as exit
 * status.
 */
#include "core/program.hpp"
#include "programs/ex4-kernel4-2/experiment.hpp"
#include "twodim/run.hpp"

int main(int argc, char** argv) {
  return core::run_program(argc, argv, ex4_kernel4_2::info, [](const core::CommandLine& command_line) {
    twodim::run<ex4_kernel4_2::experiment>(command_line);
  });
}
