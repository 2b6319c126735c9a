/*
 * Runs one experiment twice from the same seed, first through the fast implementation and then
 * through the reference, and compares what the two leave behind. Each run gets a temporary
 * directory of its own and has its standard output captured, so neither can overwrite the other's
 * files. An AgreementCase carries the input for both sides, and reference_sizes flattens its
 * experiment into the struct the reference takes.
 */
#pragma once

// The fast run against the plain evaluation of the same experiment: every file and the
// whole console byte for byte, the report but for its timing lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "core/clock.hpp"
#include "core/rand48.hpp"
#include "onedim/certified_scale.hpp"
#include "onedim/experiment.hpp"
#include "tests/onedim/reference.hpp"
#include "tests/support/files.hpp"

namespace test_onedim {

using test_support::file_names;
using test_support::read_file;
using test_support::split_lines;
using test_support::TemporaryDirectory;
using test_support::without_timing_lines;
using test_support::WorkingDirectory;

using FastRun = void (*)(const onedim::Experiment&, core::Rand48&, const core::ProcessorClock&,
                         const onedim::CertifiedOptions&);

// Nothing checks that kind, fast and experiment belong to the same program, so each case must pair
// them correctly. The options go to the fast run alone.
struct AgreementCase {
  std::string name;
  reference::Kind kind;
  FastRun fast;
  onedim::Experiment experiment;  // a program's own, or one of its kind with other sizes
  std::uint32_t seed;
  onedim::CertifiedOptions options{};
};

inline void PrintTo(const AgreementCase& c, std::ostream* os) { *os << c.name; }

inline onedim::Experiment with_sizes(onedim::Experiment experiment, onedim::Sizes sizes,
                                     onedim::PlottingGrid plotting = {}) {
  experiment.sizes = sizes;
  // Where the curves do not use a plotting grid, the argument is ignored. Where they do, leaving
  // it out replaces the program's grid with a default one.
  if (experiment.curves == onedim::Curves::plotting_grid) experiment.plotting_grid = plotting;
  return experiment;
}

inline reference::Sizes reference_sizes(const onedim::Experiment& e) {
  return {.iterations = e.sizes.iterations,
          .table_left = e.sizes.table.left,
          .table_right = e.sizes.table.right,
          .table_spacing = e.sizes.table.spacing,
          .table_cells = e.sizes.table.cells,
          .chain_length = e.sizes.chain_length,
          .trials = e.sizes.trials,
          .graphsp = e.plotting_grid.graphsp,
          .graphleft = e.plotting_grid.graphleft,
          .graphright = e.plotting_grid.graphright,
          .points = e.report_points};
}

// The console output of a run in a fresh directory, which keeps its files.
template <class Body>
std::string console_of(const TemporaryDirectory& dir, Body body) {
  // Must be alive while body runs: the runs are given no path, so their files go to the current
  // directory.
  WorkingDirectory cwd(dir.path());
  testing::internal::CaptureStdout();
  body();
  return testing::internal::GetCapturedStdout();
}

inline void expect_agreement(const AgreementCase& c) {
  TemporaryDirectory fast_dir;
  TemporaryDirectory plain_dir;
  const std::string fast_console = console_of(fast_dir, [&] {
    core::Rand48 generator;
    core::seedrand(generator, c.seed);
    c.fast(c.experiment, generator, core::desktop_clock, c.options);
  });
  const std::string plain_console = console_of(plain_dir, [&] {
    reference::run(c.kind, c.experiment.settings, reference_sizes(c.experiment), c.seed);
  });

  EXPECT_EQ(fast_console, plain_console);
  // Stops on differing sets, since the loop reads each name from both directories.
  ASSERT_EQ(file_names(fast_dir.path()), file_names(plain_dir.path()));
  for (const std::string& name : file_names(plain_dir.path())) {
    const std::string plain = read_file(plain_dir.path() / name);
    const std::string fast = read_file(fast_dir.path() / name);
    if (name == "out") {
      EXPECT_EQ(without_timing_lines(fast), without_timing_lines(plain));
      // Timing lines may differ in content but not in number, so a missing one is still noticed.
      EXPECT_EQ(split_lines(fast).size(), split_lines(plain).size());
    } else {
      // Compared as a bool, so a mismatch prints the file name and not two whole files.
      EXPECT_TRUE(fast == plain) << name << " differs";
    }
  }
}

}  // namespace test_onedim
