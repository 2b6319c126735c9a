/*
 * Fixes the description, the model type and the run's data that main.cpp hands to onedim::run for
 * norm1d-kernel3-14.
 */
#pragma once

#include "core/cli.hpp"
#include "core/kernels.hpp"
#include "onedim/experiment.hpp"
#include "onedim/model.hpp"

// norm1d-kernel3-14: the standard normal target, the signed step kernel kernel3 and the
// scale tabulated for the production chains.
namespace norm1d_kernel3_14 {

inline constexpr core::ProgramInfo info{
    .name = "norm1d-kernel3-14",
    .summary = "Adaptive Metropolis-Hastings on the standard normal target with the signed\n"
               "step kernel (height 0.5, width 5); the chains sample with the tabulated scale."};

using Model = onedim::NormalTarget<core::kernel3>;

// The table's four numbers depend on each other: left + cells * spacing must give right, here -50
// + 10000 * 0.01 = 50, so a change to one needs a matching change in another. Unlike info this is
// not constexpr; main.cpp passes it as an ordinary argument.
inline const onedim::Experiment experiment{
    .settings = {.alpha1 = 10, .alpha2 = 1, .bn = 1, .beta = 0, .C = 0.01, .ggamma = 2, .height = 0.5, .width = 5},
    .sizes = {.iterations = 10000,
              .table = {.left = -50.0, .right = 50.0, .spacing = 0.01, .cells = 10000},
              .chain_length = 100000,
              .trials = 10000},
    .progress_line = onedim::ProgressLine::model_values,
    .curves = onedim::Curves::table,
    .sampling = onedim::SamplingScale::tabulated,
    .chain_header = onedim::ChainHeader::once,
    .estimate = onedim::Estimate::mean_probability,
    .report_points = {0, 2, 5, 10, 20, 50, 100, 150},
};

}  // namespace norm1d_kernel3_14
