// The fast run against the plain evaluation, on small experiments of each program's kind:
// every file and the whole console byte for byte, the report but for its timing lines.
#include <gtest/gtest.h>

#include <string>

#include "onedim/run.hpp"
#include "programs/ex1-kernel1/experiment.hpp"
#include "programs/ex2-change3/experiment.hpp"
#include "programs/norm1d-kernel3-14/experiment.hpp"
#include "tests/onedim/reference.hpp"
#include "tests/support/files.hpp"

namespace {

using test_support::file_names;
using test_support::read_file;
using test_support::split_lines;
using test_support::TemporaryDirectory;
using test_support::without_timing_lines;
using test_support::WorkingDirectory;

using FastRun = void (*)(const onedim::Experiment&, core::Rand48&, const core::ProcessorClock&);

struct AgreementCase {
  std::string name;
  reference::Kind kind;
  FastRun fast;
  onedim::Experiment experiment;  // the program's own, with small sizes
  std::uint32_t seed;
};

void PrintTo(const AgreementCase& c, std::ostream* os) { *os << c.name; }

onedim::Experiment with_sizes(onedim::Experiment experiment, onedim::Sizes sizes, onedim::PlottingGrid plotting = {}) {
  experiment.sizes = sizes;
  if (experiment.curves == onedim::Curves::plotting_grid) experiment.plotting_grid = plotting;
  return experiment;
}

reference::Sizes reference_sizes(const onedim::Experiment& e) {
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
  WorkingDirectory cwd(dir.path());
  testing::internal::CaptureStdout();
  body();
  return testing::internal::GetCapturedStdout();
}

class Agreement : public testing::TestWithParam<AgreementCase> {};

TEST_P(Agreement, FastRunWritesThePlainEvaluationsBytes) {
  const AgreementCase& c = GetParam();
  TemporaryDirectory fast_dir;
  TemporaryDirectory plain_dir;
  const std::string fast_console = console_of(fast_dir, [&] {
    core::Rand48 generator;
    core::seedrand(generator, c.seed);
    c.fast(c.experiment, generator, core::desktop_clock);
  });
  const std::string plain_console = console_of(plain_dir, [&] {
    reference::run(c.kind, c.experiment.settings, reference_sizes(c.experiment), c.seed);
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

// Sizes small enough for the plain evaluation, with chains that leave the table and
// estimates at points outside it.
const onedim::Sizes small_wide_table{.iterations = 300,
                                     .table = {.left = -50.0, .right = 50.0, .spacing = 0.1, .cells = 1000},
                                     .chain_length = 3000,
                                     .trials = 400};
const onedim::Sizes small_live{.iterations = 300,
                               .table = {.left = -50.0, .right = 50.0, .spacing = 0.1, .cells = 1000},
                               .chain_length = 1000,
                               .trials = 200};
const onedim::Sizes small_narrow_table{.iterations = 300,
                                       .table = {.left = -20.0, .right = 20.0, .spacing = 0.1, .cells = 400},
                                       .chain_length = 2000,
                                       .trials = 200};
const onedim::PlottingGrid small_plotting{.graphsp = 10, .graphleft = -50, .graphright = 50};

INSTANTIATE_TEST_SUITE_P(
    SmallExperiments, Agreement,
    testing::Values(
        AgreementCase{"norm1d_kernel3_14", reference::Kind::norm1d_kernel3_14,
                      &onedim::run<norm1d_kernel3_14::Model, core::Rand48>,
                      with_sizes(norm1d_kernel3_14::experiment, small_wide_table), 12345},
        AgreementCase{"norm1d_kernel3_14_other_seed", reference::Kind::norm1d_kernel3_14,
                      &onedim::run<norm1d_kernel3_14::Model, core::Rand48>,
                      with_sizes(norm1d_kernel3_14::experiment, small_wide_table), 999999},
        AgreementCase{"ex1_kernel1", reference::Kind::ex1_kernel1, &onedim::run<ex1_kernel1::Model, core::Rand48>,
                      with_sizes(ex1_kernel1::experiment, small_live), 12345},
        AgreementCase{"ex2_change3", reference::Kind::ex2_change3, &onedim::run<ex2_change3::Model, core::Rand48>,
                      with_sizes(ex2_change3::experiment, small_narrow_table, small_plotting), 12345},
        AgreementCase{"ex2_change3_other_seed", reference::Kind::ex2_change3,
                      &onedim::run<ex2_change3::Model, core::Rand48>,
                      with_sizes(ex2_change3::experiment, small_narrow_table, small_plotting), 4242}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
