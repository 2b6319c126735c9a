/*
 * Fixes the description and constants that main.cpp runs for ex4-run4, including its source of
 * uniforms and its clock.
 */
#pragma once

#include "core/cli.hpp"
#include "twodim/experiment.hpp"

namespace ex4_run4 {

inline constexpr core::ProgramInfo info{
    .name = "ex4-run4",
    .summary =
        "The workstation build: Gaussian kernel exp(-u^2), tail factor (1 + 0.1 r)^2,\n"
        "uniforms from the C library's srand48/drand48, a clock of 1000000 ticks a second."};

// alpha1 = 2 turns kernel1 into the exp(-u^2) of the summary. The last two fields select the
// library generator and the workstation clock.
inline constexpr twodim::Experiment experiment{
    .settings = {.alpha1 = 2,
                 .alpha2 = 1,
                 .bn = 1,
                 .beta = 0,
                 .C = 0.1,
                 .ggamma = 2,
                 .height = 0.5,
                 .width = 0.5},
    .kernel = twodim::KernelShape::kernel1,
    .eta_exponent = 0.5,
    .grid_files = twodim::GridFiles::written,
    .scale = twodim::Scale::tabulated,
    .uniforms = twodim::Uniforms::library,
    .clock = twodim::Clock::workstation,
};

}  // namespace ex4_run4
