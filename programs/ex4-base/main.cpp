#include "programs/ex4-base/experiment.hpp"
#include "twodim/run.hpp"

int main(int argc, char** argv) {
  twodim::run<ex4_base::experiment>(core::parse_command_line(argc, argv, ex4_base::info));
  return 0;
}
