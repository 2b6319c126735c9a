#pragma once

#include "onedim/experiment.hpp"
#include "twodim/experiment.hpp"

// Experiments of every kind at the smallest sizes at which each parallel loop of a run
// takes a team of every thread, up to four, and with short chains, so that a run under
// the race check takes seconds.
namespace test_race {

// On the line a batch of g values is shared out from 2^21 kernel terms on: the table
// (1000 points) and the trials of an estimate (512, also the 256 from which the fast
// decisions are) against a record of 5000.
inline constexpr onedim::Sizes line_sizes{
    .iterations = 5000,
    .table = {.left = -50.0, .right = 50.0, .spacing = 0.1, .cells = 1000},
    .chain_length = 2000,
    .trials = 512,
};

// In the plane one live-scale evaluation takes a thread per 2000 terms (exact) or per
// 2500 (fast): a record of 10000 gives four of each. The table is small so that the
// chains leave it, and the grid window asymmetric.
inline constexpr twodim::Sizes planar_sizes{
    .record_length = 10000,
    .table = {.cells = 60, .spacing = 0.1, .origin = -3.0},
    .grid = {.graphsp = 2, .graphbottom = -4, .graphleft = -6, .graphtop = 6, .graphright = 4},
    .chain_length = 600,
    .trials = 400,
};

inline onedim::Experiment line(onedim::Experiment experiment) {
  experiment.sizes = line_sizes;
  return experiment;
}

constexpr twodim::Experiment planar(twodim::Experiment experiment) {
  experiment.sizes = planar_sizes;
  return experiment;
}

}  // namespace test_race
