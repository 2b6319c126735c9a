#pragma once

#include "core/cli.hpp"
#include "core/kernels.hpp"
#include "line/line.hpp"
#include "line/model.hpp"
#include "sampler/experiment.hpp"

// ex1-kernel1: the standard normal target with the exponential kernel exp(-|u|); the
// production chains and the counting acceptance estimate sample with the live scale.
namespace ex1_kernel1 {

struct Definition {
  static constexpr core::ProgramInfo info{
      .name = "ex1-kernel1",
      .summary = "Adaptive Metropolis-Hastings on the standard normal target with the exponential\n"
                 "kernel exp(-|u|); the chains sample with the live scale (a minute or two)."};

  using Target = line::NormalTarget<core::kernel1>;
  using Model = line::Line<Target>;

  static inline const sampler::Experiment<1> experiment{
      .settings = {.alpha1 = 1, .alpha2 = 1, .bn = 1, .beta = 0, .C = 1, .ggamma = 2, .height = 0.5, .width = 0.5},
      .eta_exponent = 0.5,
      .sizes = {.iterations = 10000, .chains = 5, .chain_length = 100000, .trials = 10000},
      .table = {.origin = -50.0, .spacing = 0.01, .cells = 10000},
      .curves = sampler::Curves::table,
      .sampling = sampler::SamplingScale::live,
      .estimate = sampler::Estimate::acceptance_count,
      .chain_header = sampler::ChainHeader::twice_after_first,
      .report_points = {{0}, {2}, {5}, {10}, {20}, {50}, {100}, {150}},
  };
};

}  // namespace ex1_kernel1
