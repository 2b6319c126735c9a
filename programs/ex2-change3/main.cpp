/*
 * Seeds one generator from the command line, then runs the two-mode experiment on the line with
 * it.
 */
#include "core/program.hpp"
#include "core/rand48.hpp"
#include "onedim/run.hpp"
#include "programs/ex2-change3/experiment.hpp"

int main(int argc, char** argv) {
  return core::run_program(argc, argv, ex2_change3::info, [](const core::CommandLine& command_line) {
    core::Rand48 generator;
    // Seeding comes before the run, which is handed this generator.
    core::seedrand(generator, command_line.seed);
    onedim::run<ex2_change3::Model>(ex2_change3::experiment, generator, core::desktop_clock,
                             onedim::certified_options(command_line));
  });
}
