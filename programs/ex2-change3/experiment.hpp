#pragma once

#include "core/cli.hpp"
#include "onedim/experiment.hpp"
#include "programs/ex2-change3/two_modes.hpp"

// ex2-change3: the two-mode target with the Gaussian-shaped kernel exp(-u^2) over a
// fixed scale profile; curves on a plotting grid, short chains on a 4000-cell table.
namespace ex2_change3 {

inline constexpr core::ProgramInfo info{
    .name = "ex2-change3",
    .summary = "Adaptive Metropolis-Hastings on a two-mode target (modes at 0 and 10) with the\n"
               "kernel exp(-u^2) over a fixed scale profile; curves on a plotting grid."};

inline const onedim::Experiment experiment{
    .settings = {.alpha1 = 2, .alpha2 = 1, .bn = 1, .beta = 0, .ggamma = 2, .height = 0.5, .width = 0.5},
    .sizes = {.iterations = 10000,
              .table = {.left = -20.0, .right = 20.0, .spacing = 0.01, .cells = 4000},
              .chain_length = 10000,
              .trials = 1000},
    .progress_line = onedim::ProgressLine::state_only,
    .curves = onedim::Curves::plotting_grid,
    .plotting_grid = {.graphsp = 100, .graphleft = -50, .graphright = 50},
    .sampling = onedim::SamplingScale::tabulated,
    .chain_header = onedim::ChainHeader::once,
    .estimate = onedim::Estimate::acceptance_count,
    .report_points = {5, 8, 10, 20, 50, 70},
};

}  // namespace ex2_change3
