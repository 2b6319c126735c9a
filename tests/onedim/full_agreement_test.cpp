// The fast run against the plain evaluation at the programs' own sizes, for the two
// programs whose plain evaluation takes minutes rather than hours.
#include <gtest/gtest.h>

#include "onedim/run.hpp"
#include "programs/ex2-change3/experiment.hpp"
#include "programs/norm1d-kernel3-14/experiment.hpp"
#include "tests/onedim/agreement.hpp"

namespace {

using test_onedim::AgreementCase;

class FullSizeAgreement : public testing::TestWithParam<AgreementCase> {};

TEST_P(FullSizeAgreement, FastRunWritesThePlainEvaluationsBytes) { test_onedim::expect_agreement(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Programs, FullSizeAgreement,
    testing::Values(AgreementCase{"norm1d_kernel3_14", reference::Kind::norm1d_kernel3_14,
                                  &onedim::run<norm1d_kernel3_14::Model, core::Rand48>,
                                  norm1d_kernel3_14::experiment, 12345},
                    AgreementCase{"ex2_change3", reference::Kind::ex2_change3,
                                  &onedim::run<ex2_change3::Model, core::Rand48>, ex2_change3::experiment, 12345}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
