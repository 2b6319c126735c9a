/*
 * Seeds a generator from the command line and runs the norm1d_kernel3_14 experiment with it.
 */
#include "core/program.hpp"
#include "core/rand48.hpp"
#include "onedim/run.hpp"
#include "programs/norm1d-kernel3-14/experiment.hpp"

int main(int argc, char** argv) {
  return core::run_program(argc, argv, norm1d_kernel3_14::info, [](const core::CommandLine& command_line) {
    core::Rand48 generator;
    // Seeding has to come before the run, or its draws would not depend on the given seed.
    core::seedrand(generator, command_line.seed);
    onedim::run<norm1d_kernel3_14::Model>(norm1d_kernel3_14::experiment, generator, core::desktop_clock,
                             onedim::certified_options(command_line));
  });
}
