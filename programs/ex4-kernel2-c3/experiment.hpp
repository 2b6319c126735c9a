/*
 * Fixes the description and constants that main.cpp runs for ex4-kernel2-c3.
 */
#pragma once

#include "core/cli.hpp"
#include "twodim/experiment.hpp"

namespace ex4_kernel2_c3 {

inline constexpr core::ProgramInfo info{
    .name = "ex4-kernel2-c3",
    .summary =
        "Two-dimensional experiment with the rational kernel 1 / (1 + u) at bandwidth 10,\n"
        "step sizes 1 / (n + 5)^0.8 and the tail factor (1 + 0.1 r)^2; no grid files."};

// The numbers equal those of Definition in definition.hpp, but nothing ties the two together: a
// change has to be made in both to keep them equal, and main.cpp reads this one.
inline constexpr twodim::Experiment experiment{
    .settings = {.alpha1 = 1,
                 .alpha2 = 1,
                 .bn = 10,
                 .beta = 0,
                 .C = 0.1,
                 .ggamma = 2,
                 .height = 0.5,
                 .width = 0.5},
    .kernel = twodim::KernelShape::kernel2,
    .eta_exponent = 0.8,
    .grid_files = twodim::GridFiles::not_written,
    .scale = twodim::Scale::tabulated,
};

}  // namespace ex4_kernel2_c3
