// ex4-kernel2-c2's main on the sizes of the race check.
#include "programs/ex4-kernel2-c2/experiment.hpp"
#include "tests/race/race_sizes.hpp"
#include "twodim/run.hpp"

int main(int argc, char** argv) {
  twodim::run<test_race::planar(ex4_kernel2_c2::experiment)>(core::parse_command_line(argc, argv, ex4_kernel2_c2::info));
  return 0;
}
