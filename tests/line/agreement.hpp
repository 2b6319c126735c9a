#pragma once

// The fast run against the plain evaluation of the same experiment: every file and the
// whole console byte for byte, the report but for its timing lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/rand48.hpp"
#include "sampler/experiment.hpp"
#include "sampler/program.hpp"
#include "tests/line/reference.hpp"
#include "tests/support/files.hpp"

namespace test_line {

using test_support::file_names;
using test_support::read_file;
using test_support::split_lines;
using test_support::TemporaryDirectory;
using test_support::without_timing_lines;
using test_support::WorkingDirectory;

using FastRun = void (*)(const sampler::Experiment<1>&, core::Rand48&, const core::ProcessorClock&,
                         const sampler::Options&);

struct AgreementCase {
  std::string name;
  std::string program;
  std::optional<reference::Kind> kind;  // none: no plain evaluation is written for the program
  FastRun fast;
  sampler::Experiment<1> experiment;  // a program's own, or one of its kind with other sizes
  std::uint32_t seed;
  sampler::Options options{};
};

inline void PrintTo(const AgreementCase& c, std::ostream* os) { *os << c.name; }

// The case of the program's definition run with the experiment (the program's own, or one
// of its kind with other sizes), named after the program and what differs.
template <class Definition>
AgreementCase case_of(std::string_view program, const std::string& differs, const sampler::Experiment<1>& experiment,
                      std::uint32_t seed, sampler::Options options = {}) {
  return {.name = test_support::test_name(std::string(program)) + (differs.empty() ? "" : "_" + differs),
          .program = std::string(program),
          .kind = reference::kind_of(program),
          .fast = &sampler::run_experiment<typename Definition::Model, core::Rand48>,
          .experiment = experiment,
          .seed = seed,
          .options = options};
}

// The sizes and the table of a small experiment of a program's kind.
struct SmallSizes {
  sampler::Sizes sizes;
  sampler::TableGrid table;
};

inline sampler::Experiment<1> with_sizes(sampler::Experiment<1> experiment, const SmallSizes& small,
                                         sampler::Window plotting = {}) {
  experiment.sizes = small.sizes;
  experiment.table = small.table;
  if (experiment.curves == sampler::Curves::plotting_grid) experiment.window = plotting;
  return experiment;
}

inline reference::Sizes reference_sizes(const sampler::Experiment<1>& e) {
  std::vector<double> points;
  for (const auto& p : e.report_points) points.push_back(p[0]);
  return {.iterations = e.sizes.iterations,
          .table_left = e.table.origin,
          .table_right = e.table.point(e.table.cells),
          .table_spacing = e.table.spacing,
          .table_cells = e.table.cells,
          .chain_length = e.sizes.chain_length,
          .trials = e.sizes.trials,
          .graphsp = static_cast<double>(e.window.graphsp),
          .graphleft = static_cast<double>(e.window.graphleft),
          .graphright = static_cast<double>(e.window.graphright),
          .points = points};
}

// The console output of a run in a fresh directory, which keeps its files.
template <class Body>
std::string console_of(const TemporaryDirectory& dir, Body body) {
  WorkingDirectory cwd(dir.path());
  testing::internal::CaptureStdout();
  body();
  return testing::internal::GetCapturedStdout();
}

inline void expect_agreement(const AgreementCase& c) {
  ASSERT_TRUE(c.kind.has_value()) << "no plain evaluation is written for " << c.program
                                  << " (tests/line/reference.cpp)";
  TemporaryDirectory fast_dir;
  TemporaryDirectory plain_dir;
  const std::string fast_console = console_of(fast_dir, [&] {
    core::Rand48 generator;
    core::seedrand(generator, c.seed);
    c.fast(c.experiment, generator, core::desktop_clock, c.options);
  });
  const std::string plain_console = console_of(plain_dir, [&] {
    reference::run(*c.kind, c.experiment.settings, reference_sizes(c.experiment), c.seed);
  });

  EXPECT_EQ(fast_console, plain_console);
  ASSERT_EQ(file_names(fast_dir.path()), file_names(plain_dir.path()));
  for (const std::string& name : file_names(plain_dir.path())) {
    const std::string plain = read_file(plain_dir.path() / name);
    const std::string fast = read_file(fast_dir.path() / name);
    if (name == "out") {
      EXPECT_EQ(without_timing_lines(fast), without_timing_lines(plain));
      EXPECT_EQ(split_lines(fast).size(), split_lines(plain).size());
    } else {
      EXPECT_TRUE(fast == plain) << name << " differs";
    }
  }
}

}  // namespace test_line
