#pragma once

#include "core/cli.hpp"
#include "line/line.hpp"
#include "programs/ex2-change3/two_modes.hpp"
#include "sampler/experiment.hpp"

// ex2-change3: the two-mode target with the Gaussian-shaped kernel exp(-u^2) over a
// fixed scale profile; curves on a plotting grid, short chains on a 4000-cell table.
namespace ex2_change3 {

struct Definition {
  static constexpr core::ProgramInfo info{
      .name = "ex2-change3",
      .summary = "Adaptive Metropolis-Hastings on a two-mode target (modes at 0 and 10) with the\n"
                 "kernel exp(-u^2) over a fixed scale profile; curves on a plotting grid."};

  using Target = TwoModes;
  using Model = line::Line<Target>;

  // No C: the profile replaces the tail factor. No step-size exponent: eta is replaced.
  static inline const sampler::Experiment<1> experiment{
      .settings = {.alpha1 = 2, .alpha2 = 1, .bn = 1, .beta = 0, .ggamma = 2, .height = 0.5, .width = 0.5},
      .sizes = {.iterations = 10000, .chains = 5, .chain_length = 10000, .trials = 1000},
      .table = {.origin = -20.0, .spacing = 0.01, .cells = 4000},
      .curves = sampler::Curves::plotting_grid,
      .window = {.graphsp = 100, .graphleft = -50, .graphright = 50},
      .trajectory = sampler::Trajectory::not_written,
      .sampling = sampler::SamplingScale::tabulated,
      .estimate = sampler::Estimate::acceptance_count,
      .report_points = {{5}, {8}, {10}, {20}, {50}, {70}},
  };
};

}  // namespace ex2_change3
