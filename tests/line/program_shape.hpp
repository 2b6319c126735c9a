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
  std::set<std::string> files;  // xvals among them when the trajectory is written
  bool progress_with_model_values;
  bool curves_on_plotting_grid;  // plot trailers
  bool live_scale;               // the chains walk the record at every point: minutes a run
  int chain_length;
  int chain_headers;  // "generating Markov Chain ..." lines in all
  std::vector<std::string> report_points;
  std::string curve_activity;  // the second timing line's activity
};

inline void PrintTo(const ProgramShape& shape, std::ostream* os) { *os << shape.program; }

// Every line program of programs/list with the shape its definition gives, in the list's
// order.
std::vector<ProgramShape> line_programs();

// The line programs of line_programs() whose chains walk the record (live) or not.
std::vector<ProgramShape> line_programs(bool live_scale);

// A program with a seed to run it with.
struct SeededProgram {
  std::string program;
  std::string seed;
};

inline void PrintTo(const SeededProgram& p, std::ostream* os) { *os << p.program << " seed " << p.seed; }

// Each program of line_programs(live_scale) with the seeds 12345 and 777, for the
// comparisons with --exact.
std::vector<SeededProgram> with_two_seeds(bool live_scale);

// Checks the file set, the value counts and closings of every file, the trailers, the
// report's lines and the console's lines of a run in directory with that console output.
void expect_shape(const ProgramShape& shape, const std::filesystem::path& directory, const std::string& console);

// Runs the program twice with the seed in fresh directories and checks that the two
// runs write the same bytes to every file and the console, but for the timing lines,
// and that the first has the shape.
void expect_shape_and_repeatable(const ProgramShape& shape, const std::string& seed);

}  // namespace test_line
