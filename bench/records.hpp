#pragma once

// Adaptation records of the real length and shape, for timing g outside the programs:
// each comes from the experiment's own adaptation run (the run's phase itself) with a
// fixed seed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "core/rand48.hpp"
#include "sampler/experiment.hpp"
#include "sampler/program.hpp"
#include "sampler/run.hpp"

namespace bench {

// Runs body with standard output sent to /dev/null: the adaptation run prints its
// progress lines, which would break up the benchmark's table.
template <class Body>
void without_console(Body body) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  std::FILE* null = std::fopen("/dev/null", "w");
  dup2(fileno(null), STDOUT_FILENO);
  body();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::fclose(null);
}

// The record and learned scale after the adaptation run of the experiment e with the
// model and generator, seeded with the seed.
template <class Model, class Generator = core::Rand48>
typename Model::Scale adapted_scale(const sampler::Experiment<Model::dimension>& e, std::uint32_t seed) {
  Generator generator{};
  core::seedrand(generator, seed);
  sampler::Run<Model, Generator> run(e, generator);
  without_console([&] { run.adapt(); });
  return run.scale();
}

// The same for a program's own experiment, model and generator.
template <class Definition>
typename Definition::Model::Scale adapted_scale(std::uint32_t seed) {
  using Generator = decltype(sampler::Defaults<Definition>::generator());
  return adapted_scale<typename Definition::Model, Generator>(Definition::experiment, seed);
}

}  // namespace bench
