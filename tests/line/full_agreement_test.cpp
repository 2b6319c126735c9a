// The fast run against the plain evaluation at the programs' own sizes, for every line
// program of programs/list: whole, where the chains sample with the table (the plain
// evaluation takes minutes rather than hours), else with the whole adaptation run and
// table but short live-scale chains.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "line_programs.hpp"
#include "tests/line/agreement.hpp"

namespace {

using test_line::AgreementCase;

std::vector<AgreementCase> full_size() {
  std::vector<AgreementCase> cases;
  program_list::each_line_program([&]<class Definition>(std::string_view name) {
    sampler::Experiment<1> e = Definition::experiment;
    if (e.sampling == sampler::SamplingScale::tabulated) {
      cases.push_back(test_line::case_of<Definition>(name, "", e, 12345));
    } else {
      e.sizes.chain_length = 200;
      e.sizes.trials = 100;
      cases.push_back(test_line::case_of<Definition>(name, "short_chains", e, 12345));
    }
  });
  return cases;
}

class FullSizeAgreement : public testing::TestWithParam<AgreementCase> {};

TEST_P(FullSizeAgreement, FastRunWritesThePlainEvaluationsBytes) { test_line::expect_agreement(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Programs, FullSizeAgreement, testing::ValuesIn(full_size()),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
