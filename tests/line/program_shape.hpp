#pragma once

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// What a complete run of a one-dimensional program must look like, whatever its seed.
namespace test_line {

struct ProgramShape {
  std::string program;
  std::set<std::string> files;
  bool progress_with_model_values;
  bool curves_on_plotting_grid;  // plot trailers, no xvals
  int chain_length;
  int chain_headers;  // "generating Markov Chain ..." lines in all
  std::vector<std::string> report_points;
  std::string curve_activity;  // the second timing line's activity
};

inline void PrintTo(const ProgramShape& shape, std::ostream* os) { *os << shape.program; }

// Checks the file set, the value counts and closings of every file, the trailers, the
// report's lines and the console's lines of a run in directory with that console output.
void expect_shape(const ProgramShape& shape, const std::filesystem::path& directory, const std::string& console);

// Runs the program twice with the seed in fresh directories and checks that the two
// runs write the same bytes to every file and the console, but for the timing lines,
// and that the first has the shape.
void expect_shape_and_repeatable(const ProgramShape& shape, const std::string& seed);

}  // namespace test_line
