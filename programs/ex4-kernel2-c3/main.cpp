/*
 * Runs the ex4_kernel2_c3 experiment from experiment.hpp and returns run_program's result as exit
 * status.
 */
#include "core/program.hpp"
#include "programs/ex4-kernel2-c3/experiment.hpp"
#include "twodim/run.hpp"

int main(int argc, char** argv) {
  return core::run_program(argc, argv, ex4_kernel2_c3::info, [](const core::CommandLine& command_line) {
    twodim::run<ex4_kernel2_c3::experiment>(command_line);
  });
}
