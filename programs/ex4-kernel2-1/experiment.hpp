/*
 * Fixes the program description and the constants of the ex4-kernel2-1 run.
 */
#pragma once

#include "core/cli.hpp"
#include "twodim/experiment.hpp"

namespace ex4_kernel2_1 {

inline constexpr core::ProgramInfo info{
    .name = "ex4-kernel2-1",
    .summary =
        "Two-dimensional experiment with the rational kernel 1 / (1 + u) and the steep\n"
        "tail factor (1 + r)^2, on a 100 x 100 scale table."};

// Must stay constexpr, since main.cpp passes it as a template argument. C = 1 and ggamma = 2 make
// the tail factor steep: r = 3 already gives (1 + 3)^2 = 16.
inline constexpr twodim::Experiment experiment{
    .settings = {.alpha1 = 1,
                 .alpha2 = 1,
                 .bn = 1,
                 .beta = 0,
                 .C = 1,
                 .ggamma = 2,
                 .height = 0.5,
                 .width = 0.5},
    .kernel = twodim::KernelShape::kernel2,
    .eta_exponent = 0.5,
    .grid_files = twodim::GridFiles::written,
    .scale = twodim::Scale::tabulated,
};

}  // namespace ex4_kernel2_1
