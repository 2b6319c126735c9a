#include "programs/ex4-c1/experiment.hpp"
#include "twodim/run.hpp"

int main(int argc, char** argv) {
  twodim::run<ex4_c1::experiment>(core::parse_command_line(argc, argv, ex4_c1::info));
  return 0;
}
