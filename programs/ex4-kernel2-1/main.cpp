/*
 * Parses the command line, runs the ex4_kernel2_1 experiment and returns 0.
 */
#include "programs/ex4-kernel2-1/experiment.hpp"
#include "twodim/run.hpp"

int main(int argc, char** argv) {
  twodim::run<ex4_kernel2_1::experiment>(core::parse_command_line(argc, argv, ex4_kernel2_1::info));
  return 0;
}
