// The fast run against the plain evaluation on small experiments of each program's kind:
// with the certified decisions, with --exact, and with every decision falling back.
#include <gtest/gtest.h>

#include <cmath>

#include "programs/ex1-kernel1/definition.hpp"
#include "programs/ex2-change3/definition.hpp"
#include "programs/norm1d-kernel3-14/definition.hpp"
#include "sampler/program.hpp"
#include "tests/line/agreement.hpp"

namespace {

using test_line::AgreementCase;
using test_line::SmallSizes;
using test_line::with_sizes;
using Norm1d = norm1d_kernel3_14::Definition;
using Ex1 = ex1_kernel1::Definition;
using Ex2 = ex2_change3::Definition;

class Agreement : public testing::TestWithParam<AgreementCase> {};

TEST_P(Agreement, FastRunWritesThePlainEvaluationsBytes) { test_line::expect_agreement(GetParam()); }

// Sizes small enough for the plain evaluation, with estimates at points outside the
// table and, in ex2-change3's kind, chains that leave it.
const SmallSizes small_wide_table{.sizes = {.iterations = 300, .chain_length = 3000, .trials = 400},
    .table = {.origin = -50.0, .spacing = 0.1, .cells = 1000}};
const SmallSizes small_live{.sizes = {.iterations = 300, .chain_length = 1000, .trials = 200},
    .table = {.origin = -50.0, .spacing = 0.1, .cells = 1000}};
const SmallSizes small_narrow_table{.sizes = {.iterations = 300, .chain_length = 2000, .trials = 200},
    .table = {.origin = -20.0, .spacing = 0.1, .cells = 400}};
const sampler::Window small_plotting{.graphsp = 10, .graphleft = -50, .graphright = 50};
// A table over [-2, 2) only, so that the chains' proposals often fall outside it.
const SmallSizes small_short_table{.sizes = {.iterations = 300, .chain_length = 3000, .trials = 400},
    .table = {.origin = -2.0, .spacing = 0.1, .cells = 40}};

constexpr sampler::Options exact{.evaluation = certified::Evaluation::exact};
// Every bound inflated past what a decision allows: every test falls back.
const sampler::Options inflated{.bound_factor = INFINITY};

INSTANTIATE_TEST_SUITE_P(
    SmallExperiments, Agreement,
    testing::Values(
        AgreementCase{"norm1d_kernel3_14", reference::Kind::norm1d_kernel3_14,
                      &sampler::run_experiment<Norm1d::Model, core::Rand48>,
                      with_sizes(Norm1d::experiment, small_wide_table), 12345},
        AgreementCase{"norm1d_kernel3_14_other_seed", reference::Kind::norm1d_kernel3_14,
                      &sampler::run_experiment<Norm1d::Model, core::Rand48>,
                      with_sizes(Norm1d::experiment, small_wide_table), 999999},
        AgreementCase{"ex1_kernel1", reference::Kind::ex1_kernel1, &sampler::run_experiment<Ex1::Model, core::Rand48>,
                      with_sizes(Ex1::experiment, small_live), 12345},
        AgreementCase{"ex1_kernel1_other_seed", reference::Kind::ex1_kernel1,
                      &sampler::run_experiment<Ex1::Model, core::Rand48>, with_sizes(Ex1::experiment, small_live),
                      31337},
        AgreementCase{"ex1_kernel1_exact", reference::Kind::ex1_kernel1,
                      &sampler::run_experiment<Ex1::Model, core::Rand48>, with_sizes(Ex1::experiment, small_live),
                      12345, exact},
        AgreementCase{"ex1_kernel1_every_test_falls_back", reference::Kind::ex1_kernel1,
                      &sampler::run_experiment<Ex1::Model, core::Rand48>, with_sizes(Ex1::experiment, small_live),
                      12345, inflated},
        AgreementCase{"norm1d_kernel3_14_short_table", reference::Kind::norm1d_kernel3_14,
                      &sampler::run_experiment<Norm1d::Model, core::Rand48>,
                      with_sizes(Norm1d::experiment, small_short_table), 12345},
        AgreementCase{"norm1d_kernel3_14_short_table_every_test_falls_back", reference::Kind::norm1d_kernel3_14,
                      &sampler::run_experiment<Norm1d::Model, core::Rand48>,
                      with_sizes(Norm1d::experiment, small_short_table), 12345, inflated},
        AgreementCase{"ex2_change3_every_test_falls_back", reference::Kind::ex2_change3,
                      &sampler::run_experiment<Ex2::Model, core::Rand48>,
                      with_sizes(Ex2::experiment, small_narrow_table, small_plotting), 12345, inflated},
        AgreementCase{"ex2_change3_exact", reference::Kind::ex2_change3,
                      &sampler::run_experiment<Ex2::Model, core::Rand48>,
                      with_sizes(Ex2::experiment, small_narrow_table, small_plotting), 12345, exact},
        AgreementCase{"ex2_change3", reference::Kind::ex2_change3, &sampler::run_experiment<Ex2::Model, core::Rand48>,
                      with_sizes(Ex2::experiment, small_narrow_table, small_plotting), 12345},
        AgreementCase{"ex2_change3_other_seed", reference::Kind::ex2_change3,
                      &sampler::run_experiment<Ex2::Model, core::Rand48>,
                      with_sizes(Ex2::experiment, small_narrow_table, small_plotting), 4242}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
