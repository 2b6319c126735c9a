// ex4-base's main on the sizes of the race check.
#include "programs/ex4-base/experiment.hpp"
#include "tests/race/race_sizes.hpp"
#include "twodim/run.hpp"

int main(int argc, char** argv) {
  twodim::run<test_race::planar(ex4_base::experiment)>(core::parse_command_line(argc, argv, ex4_base::info));
  return 0;
}
