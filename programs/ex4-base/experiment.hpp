/*
 * Holds the program text and the settings of a two-dimensional run as compile-time constants.
 */
#pragma once

#include "core/cli.hpp"
#include "twodim/experiment.hpp"

namespace ex4_base {

inline constexpr core::ProgramInfo info{
    .name = "ex4-base",
    .summary =
        "Two-dimensional experiment without a scale table: the chains and the local\n"
        "acceptance estimate use the live scale (kernel exp(-u), tail factor (1 + r)^2)."};

// It must stay constexpr: main passes this object as a template argument, so its kernel and scale
// choices are fixed when the run is compiled.
inline constexpr twodim::Experiment experiment{
    .settings = {.alpha1 = 1,
                 .alpha2 = 1,
                 .bn = 1,
                 .beta = 0,
                 .C = 1,
                 .ggamma = 2,
                 .height = 0.5,
                 .width = 0.5},
    .kernel = twodim::KernelShape::kernel1,
    .eta_exponent = 0.5,
    .grid_files = twodim::GridFiles::written,
    .scale = twodim::Scale::live,
};

}  // namespace ex4_base
