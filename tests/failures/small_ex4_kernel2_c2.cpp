// ex4-kernel2-c2's main on the small sizes: the same command line, settings, kernel, files,
// scale, generator and clock, with a run that takes milliseconds.
#include "programs/ex4-kernel2-c2/experiment.hpp"
#include "tests/twodim/small.hpp"
#include "twodim/run.hpp"

int main(int argc, char** argv) {
  twodim::run<test_twodim::small(ex4_kernel2_c2::experiment)>(
      core::parse_command_line(argc, argv, ex4_kernel2_c2::info));
  return 0;
}
