#pragma once

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/process.hpp"

namespace plane_checks {

struct ProgramShape {
  bool tabulated = true;   // a scale table, its console message and the 16-line report
  bool grid_files = true;  // gvals and sigvals
};

// A planar program of programs/list with the shape its definition gives.
struct ListedProgram {
  std::string name;
  ProgramShape shape;
};

inline void PrintTo(const ListedProgram& p, std::ostream* os) { *os << p.name; }

// Every planar program of programs/list, in its order.
std::vector<ListedProgram> planar_programs();

// The result files a program of this shape leaves behind.
std::set<std::string> expected_files(const ProgramShape& shape);

// Checks that lines 8 on of a run report are the timing lines of the report's shape, in
// order, each with a time of six decimals.
void expect_timing_lines(const std::vector<std::string>& report, bool tabulated);

// Checks (with gtest assertions) what a complete full-size run wrote: console shape,
// file set, value counts of every file and the run report's lines.
void expect_full_run_shape(const test_support::ProcessResult& result,
                           const std::filesystem::path& folder, const ProgramShape& shape);

// Checks that two runs in two folders wrote the same console and the same bytes in every
// file, the report's timing lines aside.
void expect_same_results(const test_support::ProcessResult& a,
                         const std::filesystem::path& folder_a,
                         const test_support::ProcessResult& b,
                         const std::filesystem::path& folder_b);

}  // namespace plane_checks
