/*
 * Bundles the program text, the plane model with kernel1 and the experiment's values in one type,
 * so that code templated on it gets all three together.
 */
#pragma once

#include "core/cli.hpp"
#include "core/kernels.hpp"
#include "sampler/experiment.hpp"
#include "plane/files.hpp"
#include "plane/plane.hpp"

namespace ex4_base {

struct Definition {
  static constexpr core::ProgramInfo info{
      .name = "ex4-base",
      .summary =
          "Two-dimensional experiment without a scale table: the chains and the local\n"
          "acceptance estimate use the live scale (kernel exp(-u), tail factor (1 + r)^2)."};

  using Model = plane::Plane<core::kernel1>;

  // No .table is named, so that member keeps its default; live sampling takes sigma at the point
  // itself, not from a cell's corner.
  static inline const sampler::Experiment<2> experiment{
      .settings = {.alpha1 = 1, .alpha2 = 1, .bn = 1, .beta = 0, .C = 1, .ggamma = 2, .height = 0.5, .width = 0.5},
      .eta_exponent = 0.5,
      .curves = sampler::Curves::plotting_grid,
      .sampling = sampler::SamplingScale::live,
      .report_points = plane::estimate_points,
  };
};

}  // namespace ex4_base
