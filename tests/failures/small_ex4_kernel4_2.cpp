// ex4-kernel4-2's main on the small sizes: the same command line, settings, kernel, files,
// scale, generator and clock, with a run that takes milliseconds.
#include "core/program.hpp"
#include "programs/ex4-kernel4-2/experiment.hpp"
#include "tests/twodim/small.hpp"
#include "twodim/run.hpp"

int main(int argc, char** argv) {
  return core::run_program(argc, argv, ex4_kernel4_2::info, [](const core::CommandLine& command_line) {
    twodim::run<test_twodim::small(ex4_kernel4_2::experiment)>(command_line);
  });
}
