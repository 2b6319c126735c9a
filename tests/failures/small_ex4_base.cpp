// ex4-base's main on the small sizes: the same command line, settings, kernel, files,
// scale, generator and clock, with a run that takes milliseconds.
#include "core/program.hpp"
#include "programs/ex4-base/experiment.hpp"
#include "tests/twodim/small.hpp"
#include "twodim/run.hpp"

int main(int argc, char** argv) {
  return core::run_program(argc, argv, ex4_base::info, [](const core::CommandLine& command_line) {
    twodim::run<test_twodim::small(ex4_base::experiment)>(command_line);
  });
}
