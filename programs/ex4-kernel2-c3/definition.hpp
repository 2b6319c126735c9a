/*
 * Bundles the description, the kernel2 plane model and the run's data for ex4-kernel2-c3 in one
 * type.
 */
#pragma once

#include "core/cli.hpp"
#include "core/kernels.hpp"
#include "sampler/experiment.hpp"
#include "plane/files.hpp"
#include "plane/plane.hpp"

namespace ex4_kernel2_c3 {

struct Definition {
  static constexpr core::ProgramInfo info{
      .name = "ex4-kernel2-c3",
      .summary =
          "Two-dimensional experiment with the rational kernel 1 / (1 + u) at bandwidth 10,\n"
          "step sizes 1 / (n + 5)^0.8 and the tail factor (1 + 0.1 r)^2; no grid files."};

  using Model = plane::Plane<core::kernel2>;

  // The exponent 0.8 applies to the steps of g alone: nn = 27 gives 1 / 32^0.8 = 1/16, while beta
  // keeps 0.5. Without curve files the table is still built, because the sampling is tabulated.
  static inline const sampler::Experiment<2> experiment{
      .settings = {.alpha1 = 1, .alpha2 = 1, .bn = 10, .beta = 0, .C = 0.1, .ggamma = 2, .height = 0.5, .width = 0.5},
      .eta_exponent = 0.8,
      .table = plane::standard_table,
      .curves = sampler::Curves::none,
      .sampling = sampler::SamplingScale::tabulated,
      .report_points = plane::estimate_points,
  };
};

}  // namespace ex4_kernel2_c3
