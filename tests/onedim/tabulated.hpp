#pragma once

#include <gtest/gtest.h>

#include "core/rand48.hpp"
#include "onedim/run.hpp"

namespace test_onedim {

// A run of a program's kind with its real table, a short adaptation run and the given
// number of trials per acceptance estimate, stopped after the tabulation. The console
// output of the adaptation run is swallowed.
template <class Model>
class Tabulated {
 public:
  static constexpr int iterations = 200;
  static constexpr int nn = iterations - 1;

  Tabulated(const onedim::Experiment& experiment, int trials) : experiment_(shortened(experiment, trials)) {
    core::seedrand(generator_, 12345);
    testing::internal::CaptureStdout();
    run_.adapt();
    testing::internal::GetCapturedStdout();
    run_.tabulate();
  }

  onedim::Run<Model>& run() { return run_; }
  core::Rand48& generator() { return generator_; }

  // sigma(nn, xx) in full.
  double sigma(double xx) const { return run_.sigma(run_.learned_scale().g(nn, xx), xx); }

 private:
  static onedim::Experiment shortened(onedim::Experiment experiment, int trials) {
    experiment.sizes.iterations = iterations;
    experiment.sizes.trials = trials;
    return experiment;
  }

  onedim::Experiment experiment_;
  core::Rand48 generator_;
  onedim::Run<Model> run_{experiment_, generator_};
};

}  // namespace test_onedim
