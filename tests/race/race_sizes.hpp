#pragma once

#include "sampler/experiment.hpp"

// Experiments of every kind at the smallest sizes at which each parallel loop of a run
// takes a team of every thread, up to four, and with short chains, so that a run under
// the race check takes seconds.
namespace test_race {

// On the line a batch of g values is shared out from 2^21 kernel terms on: the table
// (1000 points) and the trials of an estimate (512, also the 256 from which the fast
// decisions are) against a record of 5000.
inline sampler::Experiment<1> sized(sampler::Experiment<1> experiment) {
  experiment.sizes = {.iterations = 5000, .chains = 5, .chain_length = 2000, .trials = 512};
  experiment.table = {.origin = -50.0, .spacing = 0.1, .cells = 1000};
  return experiment;
}

// In the plane a record of 10000 entries, against which the grid, the table and the
// trials share out their points; its live g stays on one thread (about 2500 runs of equal
// states, fewer than 2000 per thread of a team). The table is small so that the chains
// leave it, and the grid window asymmetric.
inline sampler::Experiment<2> sized(sampler::Experiment<2> experiment) {
  experiment.sizes = {.iterations = 10000, .chains = 5, .chain_length = 600, .trials = 400};
  if (experiment.sampling == sampler::SamplingScale::tabulated)
    experiment.table = {.origin = -3.0, .spacing = 0.1, .cells = 60};
  experiment.window = {.graphsp = 2, .graphleft = -6, .graphright = 4, .graphbottom = -4, .graphtop = 6};
  return experiment;
}

}  // namespace test_race
