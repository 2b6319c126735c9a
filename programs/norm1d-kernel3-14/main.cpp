#include "core/cli.hpp"
#include "core/rand48.hpp"
#include "onedim/run.hpp"
#include "programs/norm1d-kernel3-14/experiment.hpp"

int main(int argc, char** argv) {
  const core::CommandLine command_line = core::parse_command_line(argc, argv, norm1d_kernel3_14::info);
  core::Rand48 generator;
  core::seedrand(generator, command_line.seed);
  onedim::run<norm1d_kernel3_14::Model>(norm1d_kernel3_14::experiment, generator, core::desktop_clock,
                                   onedim::certified_options(command_line));
  return 0;
}
