#pragma once

#include <gtest/gtest.h>

#include "core/rand48.hpp"
#include "sampler/run.hpp"

namespace test_line {

// A run of a program's kind with its real table, a short adaptation run and the given
// number of trials per acceptance estimate, stopped after the tabulation. The console
// output of the adaptation run is swallowed.
template <class Definition>
class Tabulated {
 public:
  using Model = typename Definition::Model;
  static constexpr int iterations = 200;
  static constexpr int nn = iterations - 1;

  explicit Tabulated(int trials) : experiment_(shortened(Definition::experiment, trials)) {
    core::seedrand(generator_, 12345);
    testing::internal::CaptureStdout();
    run_.adapt();
    testing::internal::GetCapturedStdout();
    run_.tabulate();
  }

  sampler::Run<Model>& run() { return run_; }
  core::Rand48& generator() { return generator_; }

  // sigma(nn, xx) in full.
  double sigma(double xx) const {
    return Model::sigma(experiment_.settings, run_.beta(), run_.scale().g(nn, xx), {xx});
  }
  // appsigma(xx): the table inside it, sigma outside.
  double appsigma(double xx) { return run_.sampling_scale({xx}); }

 private:
  static sampler::Experiment<1> shortened(sampler::Experiment<1> experiment, int trials) {
    experiment.sizes.iterations = iterations;
    experiment.sizes.trials = trials;
    return experiment;
  }

  sampler::Experiment<1> experiment_;
  core::Rand48 generator_;
  sampler::Run<Model> run_{experiment_, generator_};
};

}  // namespace test_line
