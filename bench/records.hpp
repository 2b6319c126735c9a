#pragma once

// Adaptation records of the real length and shape, for timing g outside the programs:
// each comes from the experiment's own adaptation run with a fixed seed.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <vector>

#include "core/rand48.hpp"
#include "onedim/experiment.hpp"
#include "onedim/learned_scale.hpp"
#include "onedim/run.hpp"
#include "twodim/experiment.hpp"
#include "twodim/model.hpp"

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

// The learned scale after the one-dimensional experiment's adaptation run.
template <class Model>
onedim::LearnedScale<Model> line_record(const onedim::Experiment& experiment, std::uint32_t seed) {
  core::Rand48 generator;
  core::seedrand(generator, seed);
  onedim::Run<Model> run(experiment, generator);
  without_console([&] { run.adapt(); });
  return run.learned_scale();
}

// The learned scale after the planar experiment's adaptation run: the iterations of the
// program's run (proposal, acceptance test, beta step, sign test, record entry), without
// its console lines.
template <twodim::Experiment E>
twodim::LearnedScale<twodim::kernel_function(E.kernel)> planar_record(std::uint32_t seed) {
  using Generator =
      std::conditional_t<E.uniforms == twodim::Uniforms::own, core::Rand48, core::LibraryRand48>;
  const int N = E.sizes.record_length;
  const core::Settings& s = E.settings;
  twodim::LearnedScale<twodim::kernel_function(E.kernel)> model(s, E.eta_exponent, N);
  Generator generator{};
  core::seedrand(generator, seed);
  std::vector<double> scratch(N);
  const double log_target = std::log(0.234);
  double beta = s.beta;
  double X1 = 0.0;
  double X2 = 0.0;
  double g_X = 0.0;
  for (int n = 0; n < N; ++n) {
    const double sigma_X = twodim::sigma_from_g(s, beta, g_X, X1, X2);
    const double Y1 = core::normal(generator) * sigma_X + X1;
    const double Y2 = core::normal(generator) * sigma_X + X2;
    const double U = generator.drand48();
    const double g_Y = n >= 256 ? model.g_threaded(n, Y1, Y2, scratch) : model.g(n, Y1, Y2);
    int accepted = 0;
    if (twodim::log_ratio(X1, X2, Y1, Y2, sigma_X, twodim::sigma_from_g(s, beta, g_Y, Y1, Y2)) >
        std::log(U)) {
      X1 = Y1;
      X2 = Y2;
      g_X = g_Y;
      accepted = 1;
      beta = 0.766 * twodim::beta_step(n) + beta;
    } else {
      beta = beta - 0.234 * twodim::beta_step(n);
    }
    const double ratio = twodim::log_ratio(X1, X2, Y1, Y2, twodim::sigma_from_g(s, beta, g_X, X1, X2),
                                           twodim::sigma_from_g(s, beta, g_Y, Y1, Y2));
    model.record_state(n, X1, X2, ratio > log_target ? 1 : -1, accepted);
    if (n + 1 < N) g_X = model.g_next(g_X, n, X1, X2);
  }
  return model;
}

}  // namespace bench
