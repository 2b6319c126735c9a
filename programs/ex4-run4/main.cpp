#include "programs/ex4-run4/experiment.hpp"
#include "twodim/run.hpp"

int main(int argc, char** argv) {
  twodim::run<ex4_run4::experiment>(core::parse_command_line(argc, argv, ex4_run4::info));
  return 0;
}
