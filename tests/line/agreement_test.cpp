// The fast run against the plain evaluation on small experiments of each line program of
// programs/list: with the certified decisions, with --exact, and with every decision
// falling back.
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>
#include <vector>

#include "line_programs.hpp"
#include "tests/line/agreement.hpp"

namespace {

using test_line::AgreementCase;
using test_line::case_of;

class Agreement : public testing::TestWithParam<AgreementCase> {};

TEST_P(Agreement, FastRunWritesThePlainEvaluationsBytes) { test_line::expect_agreement(GetParam()); }

// Sizes small enough for the plain evaluation: the program's table over its own range with
// spacing 0.1 (so that estimates at points outside it are made, and the chains of a narrow
// table leave it), shorter chains where they walk the record at every point, and the
// plotting grid at 10 points per unit.
sampler::Experiment<1> small(sampler::Experiment<1> e) {
  const bool live = e.sampling == sampler::SamplingScale::live;
  e.sizes = {.iterations = 300, .chain_length = live ? 1000 : 3000, .trials = live ? 200 : 400};
  e.table = {.origin = e.table.origin,
             .spacing = 0.1,
             .cells = static_cast<int>(std::lround(e.table.cells * e.table.spacing / 0.1))};
  if (e.curves == sampler::Curves::plotting_grid) e.window.graphsp = 10;
  return e;
}

// A table over [-2, 2) only, so that the chains' proposals often fall outside it.
sampler::Experiment<1> short_table(sampler::Experiment<1> e) {
  e = small(e);
  e.table = {.origin = -2.0, .spacing = 0.1, .cells = 40};
  return e;
}

constexpr sampler::Options exact{.evaluation = certified::Evaluation::exact};
// Every bound inflated past what a decision allows: every test falls back.
const sampler::Options inflated{.bound_factor = INFINITY};

std::vector<AgreementCase> small_experiments() {
  std::vector<AgreementCase> cases;
  program_list::each_line_program([&]<class Definition>(std::string_view name) {
    const sampler::Experiment<1> e = small(Definition::experiment);
    cases.push_back(case_of<Definition>(name, "", e, 12345));
    cases.push_back(case_of<Definition>(name, "other_seed", e, 31337));
    cases.push_back(case_of<Definition>(name, "exact", e, 12345, exact));
    cases.push_back(case_of<Definition>(name, "every_test_falls_back", e, 12345, inflated));
    if (e.sampling == sampler::SamplingScale::tabulated) {
      const sampler::Experiment<1> outside = short_table(Definition::experiment);
      cases.push_back(case_of<Definition>(name, "short_table", outside, 12345));
      cases.push_back(case_of<Definition>(name, "short_table_every_test_falls_back", outside, 12345, inflated));
    }
  });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(SmallExperiments, Agreement, testing::ValuesIn(small_experiments()),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
