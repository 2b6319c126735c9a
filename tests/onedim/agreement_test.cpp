// The fast run against the plain evaluation on small experiments of each program's kind:
// with the certified decisions, with --exact, and with every decision falling back.
#include <gtest/gtest.h>

#include "onedim/run.hpp"
#include "programs/ex1-kernel1/experiment.hpp"
#include "programs/ex2-change3/experiment.hpp"
#include "programs/norm1d-kernel3-14/experiment.hpp"
#include "tests/onedim/agreement.hpp"

namespace {

using test_onedim::AgreementCase;
using test_onedim::with_sizes;

// Puts reduced experiments of three programs through expect_agreement, which runs the fast and the
// plain evaluation and compares their output. Each case joins a reference kind, the matching
// instantiation of onedim::run, the program's experiment with smaller sizes and a seed; some add
// options that change how the fast run decides. The expected bytes are produced by the reference
// within the same test, so sizes and seeds can change without any stored results to update.
class Agreement : public testing::TestWithParam<AgreementCase> {};

TEST_P(Agreement, FastRunWritesThePlainEvaluationsBytes) { test_onedim::expect_agreement(GetParam()); }

// Sizes small enough for the plain evaluation, with estimates at points outside the
// table and, in ex2-change3's kind, chains that leave it.
const onedim::Sizes small_wide_table{.iterations = 300,
                                     .table = {.left = -50.0, .right = 50.0, .spacing = 0.1, .cells = 1000},
                                     .chain_length = 3000,
                                     .trials = 400};
// The same table as small_wide_table, with a third of its chain length and half its trials. The
// ex1_kernel1 cases use it.
const onedim::Sizes small_live{.iterations = 300,
                               .table = {.left = -50.0, .right = 50.0, .spacing = 0.1, .cells = 1000},
                               .chain_length = 1000,
                               .trials = 200};
// The four table values are stated independently and must agree: cells * spacing has to equal
// right - left, here 400 * 0.1 = 40 = 20 - (-20). A table whose spacing or count is changed alone
// no longer ends at right.
const onedim::Sizes small_narrow_table{.iterations = 300,
                                       .table = {.left = -20.0, .right = 20.0, .spacing = 0.1, .cells = 400},
                                       .chain_length = 2000,
                                       .trials = 200};
// Passed only with ex2_change3, whose cases need it because with_sizes would otherwise put a
// default grid in place of the program's. It spans more than the narrow table, so it also asks for
// curve points outside [-20, 20).
const onedim::PlottingGrid small_plotting{.graphsp = 10, .graphleft = -50, .graphright = 50};
// A table over [-2, 2) only, so that the chains' proposals often fall outside it.
const onedim::Sizes small_short_table{.iterations = 300,
                                      .table = {.left = -2.0, .right = 2.0, .spacing = 0.1, .cells = 40},
                                      .chain_length = 3000,
                                      .trials = 400};

// Only the fast run sees this option. The reference output that such a case must match is the same
// as for the default options with equal seed and sizes.
constexpr onedim::CertifiedOptions exact{.evaluation = core::Evaluation::exact};
// Every bound inflated past what a decision allows: every test falls back.
constexpr onedim::CertifiedOptions inflated{.bound_inflation = 1.0};

// For ex1_kernel1 and ex2_change3 the default, exact and inflated cases share seed 12345 and their
// sizes, so they are held to the same plain output; a failure in just one of them points to that
// way of deciding. The short table of norm1d_kernel3_14 has a default and an inflated case in the
// same manner. Each instantiation of onedim::run must convert to the one FastRun pointer type, so
// a change to its parameters has to be made there too. Names must be unique and hold only letters,
// digits and underscores, because they become test names.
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
        AgreementCase{"ex1_kernel1_other_seed", reference::Kind::ex1_kernel1,
                      &onedim::run<ex1_kernel1::Model, core::Rand48>, with_sizes(ex1_kernel1::experiment, small_live),
                      31337},
        AgreementCase{"ex1_kernel1_exact", reference::Kind::ex1_kernel1,
                      &onedim::run<ex1_kernel1::Model, core::Rand48>, with_sizes(ex1_kernel1::experiment, small_live),
                      12345, exact},
        AgreementCase{"ex1_kernel1_every_test_falls_back", reference::Kind::ex1_kernel1,
                      &onedim::run<ex1_kernel1::Model, core::Rand48>, with_sizes(ex1_kernel1::experiment, small_live),
                      12345, inflated},
        AgreementCase{"norm1d_kernel3_14_short_table", reference::Kind::norm1d_kernel3_14,
                      &onedim::run<norm1d_kernel3_14::Model, core::Rand48>,
                      with_sizes(norm1d_kernel3_14::experiment, small_short_table), 12345},
        AgreementCase{"norm1d_kernel3_14_short_table_every_test_falls_back", reference::Kind::norm1d_kernel3_14,
                      &onedim::run<norm1d_kernel3_14::Model, core::Rand48>,
                      with_sizes(norm1d_kernel3_14::experiment, small_short_table), 12345, inflated},
        AgreementCase{"ex2_change3_every_test_falls_back", reference::Kind::ex2_change3,
                      &onedim::run<ex2_change3::Model, core::Rand48>,
                      with_sizes(ex2_change3::experiment, small_narrow_table, small_plotting), 12345, inflated},
        AgreementCase{"ex2_change3_exact", reference::Kind::ex2_change3,
                      &onedim::run<ex2_change3::Model, core::Rand48>,
                      with_sizes(ex2_change3::experiment, small_narrow_table, small_plotting), 12345, exact},
        AgreementCase{"ex2_change3", reference::Kind::ex2_change3, &onedim::run<ex2_change3::Model, core::Rand48>,
                      with_sizes(ex2_change3::experiment, small_narrow_table, small_plotting), 12345},
        AgreementCase{"ex2_change3_other_seed", reference::Kind::ex2_change3,
                      &onedim::run<ex2_change3::Model, core::Rand48>,
                      with_sizes(ex2_change3::experiment, small_narrow_table, small_plotting), 4242}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
