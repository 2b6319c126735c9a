/*
 * Bundles the description, the one-dimensional model and the run's data for norm1d-kernel3-14 in
 * one type.
 */
#pragma once

#include "core/cli.hpp"
#include "core/kernels.hpp"
#include "line/line.hpp"
#include "line/model.hpp"
#include "sampler/experiment.hpp"

// norm1d-kernel3-14: the standard normal target, the signed step kernel kernel3 and the
// scale tabulated for the production chains.
namespace norm1d_kernel3_14 {

struct Definition {
  static constexpr core::ProgramInfo info{
      .name = "norm1d-kernel3-14",
      .summary = "Adaptive Metropolis-Hastings on the standard normal target with the signed\n"
                 "step kernel (height 0.5, width 5); the chains sample with the tabulated scale."};

  using Target = line::NormalTarget<core::kernel3>;
  using Model = line::Line<Target>;

  // The table ends at 10000 * 0.01 - 50 = 50 and excludes that bound, so the report points 50, 100
  // and 150 take the live scale and the smaller ones the tabulated one. The curve files come from
  // the table's entries, so the table would be built even with live sampling.
  static inline const sampler::Experiment<1> experiment{
      .settings = {.alpha1 = 10, .alpha2 = 1, .bn = 1, .beta = 0, .C = 0.01, .ggamma = 2, .height = 0.5, .width = 5},
      .eta_exponent = 0.5,
      .sizes = {.iterations = 10000, .chains = 5, .chain_length = 100000, .trials = 10000},
      .table = {.origin = -50.0, .spacing = 0.01, .cells = 10000},
      .curves = sampler::Curves::table,
      .sampling = sampler::SamplingScale::tabulated,
      .estimate = sampler::Estimate::mean_probability,
      .progress_line = sampler::ProgressLine::model_values,
      .report_points = {{0}, {2}, {5}, {10}, {20}, {50}, {100}, {150}},
  };
};

}  // namespace norm1d_kernel3_14
