// Full-size runs of every planar program, with the certified fast path and with
// --exact, for two seeds: every file, all 810000 grid values of gvals and sigvals
// included, holds the same bytes, and the console is the same. Many minutes on a small
// machine (the --exact run evaluates every grid point and every live-scale accept test
// by the plain loop).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/plane/program_checks.hpp"
#include "tests/support/files.hpp"
#include "tests/support/process.hpp"

namespace {

using test_support::expect_same_files;
using test_support::file_names;
using test_support::read_file;
using test_support::run_program;
using test_support::split_lines;
using test_support::TemporaryDirectory;

struct FullRun {
  std::string program;
  bool grid_files;
  const char* seed;
};

void PrintTo(const FullRun& c, std::ostream* os) { *os << c.program << " seed " << c.seed; }

class CertifiedFullRuns : public testing::TestWithParam<FullRun> {};

TEST_P(CertifiedFullRuns, SameBytesWithTheSwitchOnAndOff) {
  const FullRun& c = GetParam();
  TemporaryDirectory fast_dir, exact_dir;
  const auto fast = run_program(c.program, {"--seed", c.seed}, fast_dir.path());
  const auto exact = run_program(c.program, {"--seed", c.seed, "--exact"}, exact_dir.path());
  ASSERT_EQ(fast.exit_status, 0) << fast.standard_error;
  ASSERT_EQ(exact.exit_status, 0) << exact.standard_error;
  EXPECT_EQ(fast.standard_output, exact.standard_output);
  const std::set<std::string> names = file_names(exact_dir.path());
  ASSERT_EQ(names.contains("gvals") && names.contains("sigvals"), c.grid_files);
  if (c.grid_files) {
    EXPECT_EQ(split_lines(read_file(exact_dir.path() / "gvals")).size(), 810000u);
  }
  expect_same_files(fast_dir.path(), exact_dir.path());
}

std::vector<FullRun> full_runs() {
  std::vector<FullRun> runs;
  for (const char* seed : {"12345", "2"})
    for (const plane_checks::ListedProgram& p : plane_checks::planar_programs())
      runs.push_back({p.name, p.shape.grid_files, seed});
  return runs;
}

INSTANTIATE_TEST_SUITE_P(Programs, CertifiedFullRuns, testing::ValuesIn(full_runs()),
                         [](const auto& param_info) {
                           return test_support::test_name(param_info.param.program) + "_seed_" +
                                  param_info.param.seed;
                         });

}  // namespace
