/*
 * Ties the plane model with kernel1 to an experiment that samples from a tabulated scale.
 */
#pragma once

#include "core/cli.hpp"
#include "core/kernels.hpp"
#include "sampler/experiment.hpp"
#include "plane/files.hpp"
#include "plane/plane.hpp"

namespace ex4_c1 {

struct Definition {
  static constexpr core::ProgramInfo info{
      .name = "ex4-c1",
      .summary =
          "Two-dimensional experiment with the kernel exp(-u) and the steep tail factor\n"
          "(1 + r)^2, on a 100 x 100 scale table."};

  using Model = plane::Plane<core::kernel1>;

  // Tabulated sampling relies on .table: a point takes the sigma of its cell's lower-left corner,
  // and one outside the square has no table value.
  static inline const sampler::Experiment<2> experiment{
      .settings = {.alpha1 = 1, .alpha2 = 1, .bn = 1, .beta = 0, .C = 1, .ggamma = 2, .height = 0.5, .width = 0.5},
      .eta_exponent = 0.5,
      .table = plane::standard_table,
      .curves = sampler::Curves::plotting_grid,
      .sampling = sampler::SamplingScale::tabulated,
      .report_points = plane::estimate_points,
  };
};

}  // namespace ex4_c1
