// The runs of equal states of a record, as its entries are appended: a run continues
// while every coordinate keeps its bits, so a state that compares equal but differs in
// its bits (-0 after +0) starts a run, and a NaN repeated bit for bit continues one.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace {

struct RunsCase {
  std::string name;
  std::vector<std::array<double, 2>> states;
  std::vector<int> starts;  // the first entry of each run
};

void PrintTo(const RunsCase& c, std::ostream* os) { *os << c.name; }

class Runs : public testing::TestWithParam<RunsCase> {};

TEST_P(Runs, StartWhereABitOfTheStateChanges) {
  const RunsCase& c = GetParam();
  const int length = static_cast<int>(c.states.size());
  core::Record<2> record(length);
  for (const auto& state : c.states) record.append(state, 1, 0);
  ASSERT_EQ(record.size(), length);
  ASSERT_EQ(record.runs().size(), c.starts.size());
  for (std::size_t r = 0; r < c.starts.size(); ++r) {
    EXPECT_EQ(record.runs()[r].start, c.starts[r]) << "run " << r;
    EXPECT_EQ(record.runs()[r].end, r + 1 < c.starts.size() ? c.starts[r + 1] : length) << "run " << r;
  }
  // Every entry's run, the count of runs below it and whether it repeats agree with the list.
  for (int ii = 0; ii < length; ++ii) {
    const int run = record.run_of(ii);
    EXPECT_LE(record.runs()[run].start, ii);
    EXPECT_LT(ii, record.runs()[run].end);
    EXPECT_EQ(record.repeats(ii), record.runs()[run].start != ii) << ii;
    EXPECT_EQ(record.runs_below(ii + 1), run + 1) << ii;
  }
  EXPECT_EQ(record.runs_below(0), 0);
}

const double nan = std::nan("");

INSTANTIATE_TEST_SUITE_P(
    Records, Runs,
    testing::Values(RunsCase{"one_entry", {{1, 2}}, {0}},
                    RunsCase{"repeats_and_moves", {{1, 2}, {1, 2}, {1, 2}, {3, 2}, {3, 2}, {1, 2}}, {0, 3, 5}},
                    RunsCase{"second_coordinate_alone_moves", {{1, 2}, {1, 4}, {1, 4}}, {0, 1}},
                    RunsCase{"negative_zero_after_zero", {{0.0, 0.0}, {-0.0, 0.0}, {-0.0, 0.0}}, {0, 1}},
                    RunsCase{"nan_repeated", {{nan, 1}, {nan, 1}, {2, 1}}, {0, 2}}),
    [](const auto& info) { return info.param.name; });

// The sign and acceptance of each entry are kept beside its state, and the step tables of
// a learned record take each entry's sign as it is appended.
TEST(LearnedRecord, AppendSetsTheStepWeightOfTheEntrysSign) {
  core::LearnedRecord<1> learned({.bn = 2}, core::StepTables(3, [](int) { return 0.5; }, 2.0), 3);
  learned.append({1.0}, 1, 1);
  learned.append({1.0}, -1, 0);
  EXPECT_EQ(learned.record().addsign()[1], -1);
  EXPECT_EQ(learned.record().accept()[1], 0);
  EXPECT_EQ(learned.steps().weight(0), 0.25);
  EXPECT_EQ(learned.steps().weight(1), -0.25);
  EXPECT_EQ(learned.steps().weight(2), 0.0);  // not appended yet
}

}  // namespace
