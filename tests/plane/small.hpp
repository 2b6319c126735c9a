#pragma once

#include <type_traits>

#include "core/clock.hpp"
#include "core/kernels.hpp"
#include "core/rand48.hpp"
#include "sampler/experiment.hpp"
#include "sampler/program.hpp"
#include "tests/plane/literal.hpp"

namespace test_plane {

// A short record (too short for one evaluation to be shared out over threads: that is
// tested on its own), a table around the origin that the chains leave now and then, an
// asymmetric grid window (so the two axes cannot be swapped unnoticed) and short chains
// and estimates.
inline constexpr sampler::Sizes small_sizes{.iterations = 300, .chains = 5, .chain_length = 1500, .trials = 400};
inline constexpr sampler::TableGrid small_table{.origin = -3.0, .spacing = 0.1, .cells = 60};
inline constexpr sampler::Window small_window{
    .graphsp = 2, .graphleft = -6, .graphright = 4, .graphbottom = -4, .graphtop = 6};

// The program's experiment with the small sizes: the same settings, kernel, files,
// scale, generator and clock.
inline sampler::Experiment<2> small(sampler::Experiment<2> experiment) {
  experiment.sizes = small_sizes;
  if (experiment.sampling == sampler::SamplingScale::tabulated) experiment.table = small_table;
  experiment.window = small_window;
  return experiment;
}

// The experiment e of the program's definition as the literal evaluation reads it.
template <class Definition>
literal::Experiment literal_of(const sampler::Experiment<2>& e) {
  constexpr core::Kernel K = Definition::Model::kernel;
  using Generator = decltype(sampler::Defaults<Definition>::generator());
  return {.settings = e.settings,
          .kernel = core::shape_of<K> == core::KernelShape::kernel1   ? literal::Experiment::Kernel::kernel1
                    : core::shape_of<K> == core::KernelShape::kernel2 ? literal::Experiment::Kernel::kernel2
                    : core::shape_of<K> == core::KernelShape::kernel3 ? literal::Experiment::Kernel::kernel3
                                                                      : literal::Experiment::Kernel::kernel4,
          .eta_exponent = e.eta_exponent,
          .grid_files = e.curves == sampler::Curves::plotting_grid,
          .tabulated = e.sampling == sampler::SamplingScale::tabulated,
          .library_uniforms = std::is_same_v<Generator, core::LibraryRand48>,
          .workstation_clock = &sampler::Defaults<Definition>::clock() == &core::workstation_clock,
          .sizes = {.record_length = e.sizes.iterations,
                    .table = {.cells = e.table.cells, .spacing = e.table.spacing, .origin = e.table.origin},
                    .grid = {.graphsp = e.window.graphsp,
                             .graphbottom = e.window.graphbottom,
                             .graphleft = e.window.graphleft,
                             .graphtop = e.window.graphtop,
                             .graphright = e.window.graphright},
                    .chain_length = e.sizes.chain_length,
                    .trials = e.sizes.trials}};
}

}  // namespace test_plane
