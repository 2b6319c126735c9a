#include "core/cli.hpp"
#include "core/rand48.hpp"
#include "onedim/run.hpp"
#include "programs/ex2-change3/experiment.hpp"

int main(int argc, char** argv) {
  const core::CommandLine command_line = core::parse_command_line(
      argc, argv,
      {.name = "ex2-change3",
       .summary = "Adaptive Metropolis-Hastings on a two-mode target (modes at 0 and 10) with the\n"
                  "kernel exp(-u^2) over a fixed scale profile; curves on a plotting grid."});
  core::Rand48 generator;
  core::seedrand(generator, command_line.seed);
  onedim::run<ex2_change3::Model>(ex2_change3::experiment, generator);
  return 0;
}
