// The fast run against the plain evaluation at the programs' own sizes, for the two
// programs whose plain evaluation takes minutes rather than hours, and for ex1-kernel1
// with its whole adaptation run and table but short live-scale chains.
#include <gtest/gtest.h>

#include "programs/ex1-kernel1/definition.hpp"
#include "programs/ex2-change3/definition.hpp"
#include "programs/norm1d-kernel3-14/definition.hpp"
#include "sampler/program.hpp"
#include "tests/line/agreement.hpp"

namespace {

using test_line::AgreementCase;

sampler::Experiment<1> ex1_short_chains() {
  sampler::Experiment<1> experiment = ex1_kernel1::Definition::experiment;
  experiment.sizes.chain_length = 200;
  experiment.sizes.trials = 100;
  return experiment;
}

class FullSizeAgreement : public testing::TestWithParam<AgreementCase> {};

TEST_P(FullSizeAgreement, FastRunWritesThePlainEvaluationsBytes) { test_line::expect_agreement(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Programs, FullSizeAgreement,
    testing::Values(AgreementCase{"norm1d_kernel3_14", reference::Kind::norm1d_kernel3_14,
                                  &sampler::run_experiment<norm1d_kernel3_14::Definition::Model, core::Rand48>,
                                  norm1d_kernel3_14::Definition::experiment, 12345},
                    AgreementCase{"ex2_change3", reference::Kind::ex2_change3,
                                  &sampler::run_experiment<ex2_change3::Definition::Model, core::Rand48>, ex2_change3::Definition::experiment, 12345},
                    AgreementCase{"ex1_kernel1_short_chains", reference::Kind::ex1_kernel1,
                                  &sampler::run_experiment<ex1_kernel1::Definition::Model, core::Rand48>, ex1_short_chains(), 12345}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
