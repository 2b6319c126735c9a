#pragma once

#include "core/cli.hpp"
#include "core/kernels.hpp"
#include "onedim/experiment.hpp"
#include "onedim/model.hpp"

// ex1-kernel1: the standard normal target with the exponential kernel exp(-|u|); the
// production chains and the counting acceptance estimate sample with the live scale.
namespace ex1_kernel1 {

inline constexpr core::ProgramInfo info{
    .name = "ex1-kernel1",
    .summary = "Adaptive Metropolis-Hastings on the standard normal target with the exponential\n"
               "kernel exp(-|u|); the chains sample with the live scale (a minute or two)."};

using Model = onedim::NormalTarget<core::kernel1>;

inline const onedim::Experiment experiment{
    .settings = {.alpha1 = 1, .alpha2 = 1, .bn = 1, .beta = 0, .C = 1, .ggamma = 2, .height = 0.5, .width = 0.5},
    .sizes = {.iterations = 10000,
              .table = {.left = -50.0, .right = 50.0, .spacing = 0.01, .cells = 10000},
              .chain_length = 100000,
              .trials = 10000},
    .progress_line = onedim::ProgressLine::state_only,
    .curves = onedim::Curves::table,
    .sampling = onedim::SamplingScale::live,
    .chain_header = onedim::ChainHeader::twice_after_first,
    .estimate = onedim::Estimate::acceptance_count,
    .report_points = {0, 2, 5, 10, 20, 50, 100, 150},
};

}  // namespace ex1_kernel1
