/*
 * Bundles the description, the plane model with kernel2 and the run's data for ex4-kernel2-c2 in
 * one type.
 */
#pragma once

#include "core/cli.hpp"
#include "core/kernels.hpp"
#include "sampler/experiment.hpp"
#include "plane/files.hpp"
#include "plane/plane.hpp"

namespace ex4_kernel2_c2 {

struct Definition {
  static constexpr core::ProgramInfo info{
      .name = "ex4-kernel2-c2",
      .summary =
          "Two-dimensional experiment with the rational kernel 1 / (1 + u) and the\n"
          "linear tail factor 1 + 0.1 r, on a 100 x 100 scale table."};

  using Model = plane::Plane<core::kernel2>;

  // Const and not constexpr, because report_points is a std::vector and its heap storage cannot
  // outlive constant evaluation. Fields not named here keep their defaults, among them 10000
  // iterations and 5 chains.
  static inline const sampler::Experiment<2> experiment{
      .settings = {.alpha1 = 1, .alpha2 = 1, .bn = 1, .beta = 0, .C = 0.1, .ggamma = 1, .height = 0.5, .width = 0.5},
      .eta_exponent = 0.5,
      .table = plane::standard_table,
      .curves = sampler::Curves::plotting_grid,
      .sampling = sampler::SamplingScale::tabulated,
      .report_points = plane::estimate_points,
  };
};

}  // namespace ex4_kernel2_c2
