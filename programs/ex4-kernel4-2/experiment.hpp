/*
 * Fixes the description and constants that main.cpp runs for ex4-kernel4-2.
 */
#pragma once

#include "core/cli.hpp"
#include "twodim/experiment.hpp"

namespace ex4_kernel4_2 {

inline constexpr core::ProgramInfo info{
    .name = "ex4-kernel4-2",
    .summary =
        "Two-dimensional experiment with the ring kernel (1 on 5 <= u < 10), step sizes\n"
        "1 / (n + 5)^0.8 and the tail factor (1 + 0.01 r)^2; no grid files."};

// The exponent 0.8 makes the steps smaller from the start than 0.5 would: at n = 0 the step is 1 /
// 5^0.8, about 0.276, against about 0.447.
inline constexpr twodim::Experiment experiment{
    .settings = {.alpha1 = 1,
                 .alpha2 = 1,
                 .bn = 1,
                 .beta = 0,
                 .C = 0.01,
                 .ggamma = 2,
                 .height = 0.5,
                 .width = 5},
    .kernel = twodim::KernelShape::kernel4,
    .eta_exponent = 0.8,
    .grid_files = twodim::GridFiles::not_written,
    .scale = twodim::Scale::tabulated,
};

}  // namespace ex4_kernel4_2
