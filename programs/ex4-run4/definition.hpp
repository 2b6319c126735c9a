/*
 * Bundles the ex4-run4 description, its kernel1 plane model and its data with a generator and a
 * clock of its own.
 */
#pragma once

#include "core/cli.hpp"
#include "core/clock.hpp"
#include "core/rand48.hpp"
#include "core/kernels.hpp"
#include "sampler/experiment.hpp"
#include "plane/files.hpp"
#include "plane/plane.hpp"

namespace ex4_run4 {

struct Definition {
  static constexpr core::ProgramInfo info{
      .name = "ex4-run4",
      .summary =
          "The workstation build: Gaussian kernel exp(-u^2), tail factor (1 + 0.1 r)^2,\n"
          "uniforms from the C library's srand48/drand48, a clock of 1000000 ticks a second."};

  using Model = plane::Plane<core::kernel1>;
  using Generator = core::LibraryRand48;
  // A reference, so the clock object is shared and not copied; it can be constexpr only while
  // workstation_clock has static storage.
  static constexpr const core::ProcessorClock& clock = core::workstation_clock;

  // Both covariance settings and the target keep their defaults, so the run uses the model's own
  // target.
  static inline const sampler::Experiment<2> experiment{
      .settings = {.alpha1 = 2, .alpha2 = 1, .bn = 1, .beta = 0, .C = 0.1, .ggamma = 2, .height = 0.5, .width = 0.5},
      .eta_exponent = 0.5,
      .table = plane::standard_table,
      .curves = sampler::Curves::plotting_grid,
      .sampling = sampler::SamplingScale::tabulated,
      .report_points = plane::estimate_points,
  };
};

}  // namespace ex4_run4
