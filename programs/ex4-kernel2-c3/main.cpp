#include "programs/ex4-kernel2-c3/experiment.hpp"
#include "twodim/run.hpp"

int main(int argc, char** argv) {
  twodim::run<ex4_kernel2_c3::experiment>(
      core::parse_command_line(argc, argv, ex4_kernel2_c3::info));
  return 0;
}
