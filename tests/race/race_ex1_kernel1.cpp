// ex1-kernel1's main on the sizes of the race check.
#include "core/cli.hpp"
#include "core/rand48.hpp"
#include "onedim/run.hpp"
#include "programs/ex1-kernel1/experiment.hpp"
#include "tests/race/race_sizes.hpp"

int main(int argc, char** argv) {
  const core::CommandLine command_line = core::parse_command_line(argc, argv, ex1_kernel1::info);
  core::Rand48 generator;
  // Seeding has to come before the run is handed the generator, so that the draws follow from the
  // seed given on the command line and can be repeated.
  core::seedrand(generator, command_line.seed);
  onedim::run<ex1_kernel1::Model>(test_race::line(ex1_kernel1::experiment), generator, core::desktop_clock,
                                  onedim::certified_options(command_line));
  return 0;
}
