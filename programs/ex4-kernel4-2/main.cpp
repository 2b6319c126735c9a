#include "programs/ex4-kernel4-2/experiment.hpp"
#include "twodim/run.hpp"

int main(int argc, char** argv) {
  twodim::run<ex4_kernel4_2::experiment>(core::parse_command_line(argc, argv, ex4_kernel4_2::info));
  return 0;
}
