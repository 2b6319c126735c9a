/*
 * Bundles the description, the kernel4 plane model and the run's data for ex4-kernel4-2 in one
 * type.
 */
#pragma once

#include "core/cli.hpp"
#include "core/kernels.hpp"
#include "sampler/experiment.hpp"
#include "plane/files.hpp"
#include "plane/plane.hpp"

namespace ex4_kernel4_2 {

struct Definition {
  static constexpr core::ProgramInfo info{
      .name = "ex4-kernel4-2",
      .summary =
          "Two-dimensional experiment with the ring kernel (1 on 5 <= u < 10), step sizes\n"
          "1 / (n + 5)^0.8 and the tail factor (1 + 0.01 r)^2; no grid files."};

  using Model = plane::Plane<core::kernel4>;

  // With C = 0.01 the tail factor grows slowly: r = 100 gives (1 + 1)^2 = 4. The default sizes
  // apply, so each chain draws 2 + 99999 * 5 = 499997 uniforms.
  static inline const sampler::Experiment<2> experiment{
      .settings = {.alpha1 = 1, .alpha2 = 1, .bn = 1, .beta = 0, .C = 0.01, .ggamma = 2, .height = 0.5, .width = 5},
      .eta_exponent = 0.8,
      .table = plane::standard_table,
      .curves = sampler::Curves::none,
      .sampling = sampler::SamplingScale::tabulated,
      .report_points = plane::estimate_points,
  };
};

}  // namespace ex4_kernel4_2
