// ex4-run4's main on the small sizes: the same command line, settings, kernel, files,
// scale, generator and clock, with a run that takes milliseconds.
#include "core/program.hpp"
#include "programs/ex4-run4/experiment.hpp"
#include "tests/twodim/small.hpp"
#include "twodim/run.hpp"

int main(int argc, char** argv) {
  return core::run_program(argc, argv, ex4_run4::info, [](const core::CommandLine& command_line) {
    twodim::run<test_twodim::small(ex4_run4::experiment)>(command_line);
  });
}
