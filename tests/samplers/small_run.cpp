// A small run of norm1d-kernel3-14's experiment with the steep tail factor (1 + |x|)^2,
// written into the current folder like a program's run with --record (its run.json holds
// the description of this experiment), for the analysis' verdict:
//
//   sampler-small-run hastings|uncorrected SEED
//
// "hastings" accepts the chains' moves with the Hastings ratio, as every program does;
// "uncorrected" leaves out the correction for the point-dependent scale, so the chains
// sample another distribution than the target (the negative control of the sampler
// check). Adaptation run of 1000 iterations, chains of 20000 states, 100 trials for each
// local acceptance estimate. Exit status 2 for any other command line.
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "programs/norm1d-kernel3-14/definition.hpp"
#include "sampler/program.hpp"

namespace {

using Definition = norm1d_kernel3_14::Definition;
using Model = Definition::Model;

double target_ratio(const std::array<double, 1>& x, const std::array<double, 1>& y, double, double) {
  return Model::logpi(y) - Model::logpi(x);
}

sampler::Experiment<1> small_steep() {
  sampler::Experiment<1> experiment = Definition::experiment;
  experiment.settings.C = 1;
  experiment.sizes.iterations = 1000;
  experiment.sizes.chain_length = 20000;
  experiment.sizes.trials = 100;
  return experiment;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t seed = 0;
  const std::string_view mode = argc == 3 ? argv[1] : "";
  const std::string_view seed_text = argc == 3 ? argv[2] : "";
  const auto [end, error] = std::from_chars(seed_text.data(), seed_text.data() + seed_text.size(), seed);
  if ((mode != "hastings" && mode != "uncorrected") || error != std::errc() ||
      end != seed_text.data() + seed_text.size() || seed_text.empty()) {
    std::fputs("usage: sampler-small-run hastings|uncorrected SEED\n", stderr);
    return 2;
  }
  core::CommandLine recorded;
  recorded.record = true;
  sampler::RunRecord record(sampler::describe<Model>(Definition::info.name, Definition::experiment, small_steep(), recorded),
                            {.seed = seed, .seed_given = true});
  if (mode == "hastings")
    sampler::run_program<Definition>(small_steep(), seed);
  else
    sampler::run_program<Definition, &target_ratio>(small_steep(), seed);
  record.complete();
  return 0;
}
