/*
 * Derives what a complete run of each listed line program should look like and checks real runs
 * against it. The shapes are read from the programs' own definitions, so the expectations follow a
 * changed definition, and the filtered and seeded lists are cut from that one list. A check runs
 * the program in a temporary directory, matches the console line by line against patterns, then
 * parses the curve, chain and report files and ties some report lines back to the console. The
 * console's line count must be settled first, because later checks pick its lines by position.
 */
#include "tests/line/program_shape.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string_view>

#include "line_programs.hpp"

#include "tests/support/files.hpp"
#include "tests/support/process.hpp"

namespace test_line {

std::vector<ProgramShape> line_programs() {
  std::vector<ProgramShape> all;
  // The definition arrives as an explicit type argument of the lambda, so its settings are read
  // from a static member and no program has to run for its shape to be known.
  program_list::each_line_program([&]<class Definition>(std::string_view name) {
    const sampler::Experiment<1>& e = Definition::experiment;
    // Designated initializers must keep the member order of ProgramShape. With five chains,
    // twice_after_first gives 2 * 5 - 1 = 9 headers: one before the first chain and two before
    // each of the other four.
    ProgramShape shape{.program = std::string(name),
                       .files = {"out"},
                       .progress_with_model_values = e.progress_line == sampler::ProgressLine::model_values,
                       .curves_on_plotting_grid = e.curves == sampler::Curves::plotting_grid,
                       .live_scale = e.sampling == sampler::SamplingScale::live,
                       .chain_length = e.sizes.chain_length,
                       .chain_headers = e.chain_header == sampler::ChainHeader::twice_after_first
                                            ? 2 * e.sizes.chains - 1
                                            : e.sizes.chains,
                       .curve_activity = e.curves == sampler::Curves::plotting_grid ? "plot g and sigma"
                                                                                     : "compute g and sigma"};
    // The set is later compared for equality, so a surplus file fails a run just as a missing one
    // does.
    if (e.curves != sampler::Curves::none) shape.files.insert({"gvals", "sigvals"});
    if (e.trajectory == sampler::Trajectory::written) shape.files.insert("xvals");
    for (int k = 1; k <= e.sizes.chains; ++k) shape.files.insert("xlist" + std::to_string(k));
    // The points are kept as text in the report's own %f format, so 5 becomes "5.000000" and can
    // be placed straight into the pattern of its report line.
    for (const auto& point : e.report_points) {
      char text[64];
      std::snprintf(text, sizeof text, "%f", point[0]);
      shape.report_points.push_back(text);
    }
    all.push_back(shape);
  });
  return all;
}

std::vector<ProgramShape> line_programs(bool live_scale) {
  std::vector<ProgramShape> chosen;
  // Filtering copies the matching shapes and keeps the list's order.
  for (const ProgramShape& shape : line_programs())
    if (shape.live_scale == live_scale) chosen.push_back(shape);
  return chosen;
}

std::vector<SeededProgram> with_two_seeds(bool live_scale) {
  std::vector<SeededProgram> runs;
  // The two seeds of a program stand next to each other in the result.
  for (const ProgramShape& shape : line_programs(live_scale))
    for (const char* seed : {"12345", "777"}) runs.push_back({shape.program, seed});
  return runs;
}

namespace {

using test_support::read_file;
using test_support::split_lines;

// Six decimals as %f prints them, with an optional minus sign. The text of a NaN or an infinity
// does not match, so such a value fails wherever this pattern is used.
const std::string number = R"(-?\d+\.\d{6})";

// The values of a one-block R-vector file: the header, values each followed by ",\n"
// but the last, which is followed by the closing and the trailer. Empty on a bad layout.
std::vector<std::string> block_values(const std::string& text, const std::string& header, const std::string& tail) {
  std::vector<std::string> values;
  // The size test keeps header and tail from overlapping in a short text; without it the unsigned
  // length passed to substr below could wrap around.
  if (!text.starts_with(header) || !text.ends_with(tail) || text.size() < header.size() + tail.size()) {
    ADD_FAILURE() << "layout: expected header '" << header << "' and tail '" << tail << "'";
    return values;
  }
  const std::string body = text.substr(header.size(), text.size() - header.size() - tail.size());
  // Static, so that the pattern is compiled once and not again for each file.
  static const std::regex value_pattern(number);
  std::size_t begin = 0;
  for (;;) {
    // For the body "1.000000,\n2.000000" the first search ends at 8 and the next value begins at
    // 10; the second search finds nothing, so the rest of the body is the last value. An empty
    // body gives one empty value, which fails the pattern.
    const std::size_t end = body.find(",\n", begin);
    values.push_back(body.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (!std::regex_match(values.back(), value_pattern)) {
      ADD_FAILURE() << "not a %f value: '" << values.back() << "'";
      // The empty result makes the caller's count check fail as well, and stops after one message
      // instead of one for each bad value.
      return {};
    }
    if (end == std::string::npos) break;
    begin = end + 2;
  }
  return values;
}

void expect_curve(const ProgramShape& shape, const std::filesystem::path& directory, const std::string& name) {
  const std::string text = read_file(directory / name);
  if (shape.curves_on_plotting_grid) {
    // The integers from -5000 to 5000 are 10001 points, and the plot call in the tail must name
    // the same curve as the header.
    const auto values =
        block_values(text, name + " = c(", ")\n\nplot(((-5000:5000)/100), " + name + ", type='l')\n\n");
    EXPECT_EQ(values.size(), 10001u) << name;
  } else {
    const auto values = block_values(text, name + " = c(", ")\n\n");
    // A fatal check, because the next line indexes up to 10000.
    ASSERT_EQ(values.size(), 10001u) << name;
    EXPECT_EQ(values[9999], values[10000]) << name << ": the last table entry is written twice";
  }
}

// The lines that the console must show, as patterns, in order.
std::vector<std::string> console_patterns(const ProgramShape& shape) {
  std::vector<std::string> patterns{"", "Here we go!", ""};
  // One progress line for each hundredth iteration, n = 0 to 9900, makes 100 lines. The positions
  // used in expect_shape rest on this count and on the three lines before it.
  for (int n = 0; n < 10000; n += 100) {
    const std::string head = "n=" + std::to_string(n) + ",  X=" + number + ",  Y=" + number;
    if (shape.progress_with_model_values)
      patterns.push_back(head + ", K=" + number + ",G=" + number + ",sigma=" + number + ", beta=" + number +
                         ",  accept=[01]");
    else
      patterns.push_back(head + ",  beta=" + number + ",  accept=[01]");
  }
  patterns.push_back(R"(Accepted \d+ out of 10000 \(\d+\.\d{3}%\)\.)");
  patterns.push_back("final beta = " + number);
  patterns.push_back("");
  patterns.push_back(R"(Writing gvals \.\.\.)");
  patterns.push_back(R"(Writing sigvals \.\.\.)");
  if (shape.files.contains("xvals")) patterns.push_back(R"(Writing xvals \.\.\.)");
  // Nine headers leave 4 extra, so k > 1 doubles the header of chains 2 to 5; five headers leave 0
  // and none is doubled.
  const int extra_headers = shape.chain_headers - 5;  // doubled before the last chains
  for (int k = 1; k <= 5; ++k) {
    patterns.push_back(R"(generating Markov Chain \.\.\.)");
    if (k > 5 - extra_headers) patterns.push_back(R"(generating Markov Chain \.\.\.)");
    patterns.push_back("run the M-H algorithm for " + std::to_string(shape.chain_length) +
                       R"( times, and acceptance rate is \(\d+\.\d{3}%\)\.)");
    patterns.push_back(R"(Writing xlist vals \.\.\.)");
  }
  patterns.push_back(R"(Writing final vals \.\.\.)");
  patterns.push_back("Done.");
  return patterns;
}

}  // namespace

void expect_shape(const ProgramShape& shape, const std::filesystem::path& directory, const std::string& console) {
  EXPECT_EQ(test_support::file_names(directory), shape.files);

  // Console.
  const auto lines = split_lines(console);
  const auto patterns = console_patterns(shape);
  // Fatal, since the loop below indexes both lists together and later checks take console lines by
  // fixed position.
  ASSERT_EQ(lines.size(), patterns.size());
  for (std::size_t k = 0; k < lines.size(); ++k)
    EXPECT_TRUE(std::regex_match(lines[k], std::regex(patterns[k]))) << "console line " << k << ": " << lines[k];
  EXPECT_TRUE(console.ends_with("Done.\n"));

  // Curves and trajectory.
  expect_curve(shape, directory, "gvals");
  expect_curve(shape, directory, "sigvals");
  if (shape.files.contains("xvals")) {
    // One value for each of the 10000 adaptation iterations, with the histogram call as part of
    // the tail.
    EXPECT_EQ(block_values(read_file(directory / "xvals"), "xvals = c(", ")\n\nhist(xvals)").size(), 10000u);
  }

  // Chains.
  for (int k = 1; k <= 5; ++k) {
    const auto values = block_values(read_file(directory / ("xlist" + std::to_string(k))), "xlist=c(", ")\n\n");
    ASSERT_EQ(values.size(), static_cast<std::size_t>(shape.chain_length)) << "xlist" << k;
    // The start is a uniform draw scaled to 15. The upper bound is included because a draw just
    // below it is printed as 15.000000.
    const double start = std::stod(values[0]);
    EXPECT_GE(start, 0.0);
    EXPECT_LE(start, 15.0);
  }

  // Report.
  const auto report = split_lines(read_file(directory / "out"));
  // Two opening lines, one line for each report point and eight timing lines.
  ASSERT_EQ(report.size(), 2 + shape.report_points.size() + 8);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(report[0], match,
                               std::regex(R"(Accepted (\d+) out of )" + std::to_string(shape.chain_length) +
                                          R"( \((\d+\.\d{3})%\)\.)")));
  // Index 104: three opening lines, the 100 progress lines and the "Accepted" line come before it.
  const std::string console_beta = lines[3 + 100 + 1];
  EXPECT_EQ(report[1], console_beta) << "the report's final beta is the console's";
  // Copied out now, because match is used again for the alpha lines below.
  const std::string last_chain_rate = "(" + match[2].str() + "%).";
  // The console ends with the last chain's rate, "Writing xlist vals ...", "Writing final vals
  // ..." and "Done.", so the rate is fourth from the end.
  EXPECT_TRUE(lines[lines.size() - 4].ends_with(last_chain_rate)) << "line 1 reports the fifth chain";
  for (std::size_t k = 0; k < shape.report_points.size(); ++k) {
    const std::string& line = report[2 + k];
    ASSERT_TRUE(std::regex_match(line, match, std::regex(R"(alpha\()" + shape.report_points[k] + R"(\) is ()" +
                                                         number + ")")))
        << line;
    // The estimate is a mean of probabilities or a share of accepted trials, so it must lie
    // between 0 and 1.
    const double estimate = std::stod(match[1].str());
    EXPECT_GE(estimate, 0.0);
    EXPECT_LE(estimate, 1.0);
  }
  const std::vector<std::string> activities{"run the adaptation algorithm",
                                            shape.curve_activity,
                                            "generate the first Markov Chain",
                                            "generate the second Markov Chain",
                                            "generate the third Markov Chain",
                                            "generate the fourth Markov Chain",
                                            "generate the fifth Markov Chain",
                                            "test the local acceptance"};
  // The timing lines follow the alpha lines in this fixed order; just their form is checked, as
  // the seconds differ between runs.
  for (std::size_t k = 0; k < activities.size(); ++k) {
    const std::string& line = report[2 + shape.report_points.size() + k];
    EXPECT_TRUE(std::regex_match(line, std::regex("it takes " + number + " seconds to " + activities[k]))) << line;
  }
}

void expect_shape_and_repeatable(const ProgramShape& shape, const std::string& seed) {
  test_support::TemporaryDirectory first;
  test_support::TemporaryDirectory second;
  // Each run gets its own directory, so the second cannot pass on files left by the first.
  const auto one = test_support::run_program(shape.program, {"--seed", seed}, first.path());
  ASSERT_EQ(one.exit_status, 0) << one.standard_error;
  EXPECT_EQ(one.standard_error, "");
  // A fatal failure inside expect_shape returns from that function alone, so the second run below
  // still takes place.
  expect_shape(shape, first.path(), one.standard_output);

  const auto two = test_support::run_program(shape.program, {"--seed", seed}, second.path());
  ASSERT_EQ(two.exit_status, 0) << two.standard_error;
  EXPECT_EQ(two.standard_output, one.standard_output);
  test_support::expect_same_files(second.path(), first.path());
}

}  // namespace test_line
