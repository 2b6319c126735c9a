/*
 * Fixes the program description and the constants of the ex4-c3 run as compile-time values.
 */
#pragma once

#include "core/cli.hpp"
#include "twodim/experiment.hpp"

namespace ex4_c3 {

inline constexpr core::ProgramInfo info{
    .name = "ex4-c3",
    .summary =
        "Two-dimensional experiment with the stretched kernel exp(-sqrt(u)) and the\n"
        "tail factor (1 + 0.1 r)^2, on a 100 x 100 scale table."};

// kernel1 with alpha1 = 0.5 is the exp(-sqrt(u)) of the summary. C = 0.1 and ggamma = 2 shape the
// tail factor: r = 10 gives (1 + 1)^2 = 4.
inline constexpr twodim::Experiment experiment{
    .settings = {.alpha1 = 0.5,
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
};

}  // namespace ex4_c3
