#pragma once

#include "twodim/experiment.hpp"

namespace test_twodim {

// A short record (too short for one evaluation to be shared out over threads: that is
// tested on its own), a table around the origin that the chains leave now and then, an
// asymmetric grid window (so the two axes cannot be swapped unnoticed) and short chains
// and estimates.
constexpr twodim::Sizes small_sizes{
    .record_length = 300,
    .table = {.cells = 60, .spacing = 0.1, .origin = -3.0},
    .grid = {.graphsp = 2, .graphbottom = -4, .graphleft = -6, .graphtop = 6, .graphright = 4},
    .chain_length = 1500,
    .trials = 400,
};

// The program's experiment with the small sizes: the same settings, kernel, files,
// scale, generator and clock.
constexpr twodim::Experiment small(twodim::Experiment experiment) {
  experiment.sizes = small_sizes;
  return experiment;
}

}  // namespace test_twodim
