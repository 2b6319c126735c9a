/*
 * Checks what a complete run of a planar program leaves behind: its console, its set of result
 * files, the layout of each file and the report. The full check goes from exit status to file
 * names, console, data files and report, and the two flags of ProgramShape decide which messages,
 * files and lines it expects. Console and data blocks share one number pattern, which tests form,
 * not value. An ASSERT leaves only the function it stands in, so a caller carries on after a
 * helper has failed.
 */
#include "tests/plane/program_checks.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string_view>
#include <vector>

#include "plane_programs.hpp"
#include "tests/support/files.hpp"

namespace plane_checks {

using test_support::file_names;
using test_support::read_file;
using test_support::split_lines;

std::vector<ListedProgram> planar_programs() {
  std::vector<ListedProgram> all;
  program_list::each_plane_program([&]<class Definition>(std::string_view name) {
    // The name arrives as a view, so the entry takes its own copy; the shape is read from the
    // definition's sampling and curves settings.
    all.push_back({std::string(name),
                   {.tabulated = Definition::experiment.sampling == sampler::SamplingScale::tabulated,
                    .grid_files = Definition::experiment.curves == sampler::Curves::plotting_grid}});
  });
  return all;
}

std::set<std::string> expected_files(const ProgramShape& shape) {
  std::set<std::string> files{"xvals", "xlist1", "xlist2", "xlist3", "xlist4", "xlist5", "out"};
  // Seven names, or nine with the grid files. The full check compares whole sets, so a stray file
  // fails just as a missing one does.
  if (shape.grid_files) files.insert({"gvals", "sigvals"});
  return files;
}

namespace {

// Exactly six decimals with an optional minus sign; a printed nan or inf does not match.
const std::string number = "-?[0-9]+\\.[0-9]{6}";

// An R-vector block of count values: the header with the first value, then one value per
// line, the last followed by ")".
void expect_block(const std::vector<std::string>& lines, std::size_t first, std::size_t count,
                  const std::string& header, const std::string& name) {
  // Guards the indexing below, whose highest index is first + count - 1.
  ASSERT_GE(lines.size(), first + count) << name;
  const std::regex head(header + number + ",");
  const std::regex middle(number + ",");
  const std::regex last(number + "\\)");
  EXPECT_TRUE(std::regex_match(lines[first], head)) << name << ": " << lines[first];
  for (std::size_t k = first + 1; k + 1 < first + count; k += 9973)
    EXPECT_TRUE(std::regex_match(lines[k], middle)) << name << " line " << k << ": " << lines[k];
  EXPECT_TRUE(std::regex_match(lines[first + count - 1], last))
      << name << ": " << lines[first + count - 1];
}

}  // namespace

void expect_timing_lines(const std::vector<std::string>& report, bool tabulated) {
  std::vector<std::string> activities{"run the adaptation algorithm", "compute g and sigma"};
  if (tabulated) activities.push_back("plot g and sigma");
  for (const char* ordinal : {"first", "second", "third", "fourth", "fifth"})
    activities.push_back(std::string("generate the ") + ordinal + " Markov Chain");
  activities.push_back("test the local acceptance");
  // The seven estimates come first, so activity k stands at report[7 + k]. With a table there are
  // 9 activities and 16 lines, without one 8 and 15.
  ASSERT_EQ(report.size(), 7 + activities.size());
  for (std::size_t k = 0; k < activities.size(); ++k)
    EXPECT_TRUE(std::regex_match(
        report[7 + k], std::regex("it takes [0-9]+\\.[0-9]{6} seconds to " + activities[k])))
        << report[7 + k];
}

void expect_full_run_shape(const test_support::ProcessResult& result,
                           const std::filesystem::path& folder, const ProgramShape& shape) {
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(file_names(folder), expected_files(shape));

  // Console: start, 100 progress lines, summary, phase messages, five chains, the end.
  const auto console = split_lines(result.standard_output);
  // Three opening lines and 100 progress lines; with fewer, the fixed indices below would run past
  // the end.
  ASSERT_GE(console.size(), 103u);
  EXPECT_EQ(console[0], "");
  EXPECT_EQ(console[1], "Here we go!");
  EXPECT_EQ(console[2], "");
  const std::regex progress("n=[0-9]+,  X=\\(" + number + "," + number + "\\),  Y=\\(" + number +
                            "," + number + "\\),  beta=" + number + ",  accept=[01]");
  for (int k = 0; k < 100; ++k) {
    // Progress comes every 100 iterations, from n=0 to n=9900. The comma in the prefix keeps
    // n=1000 from passing for n=100.
    EXPECT_TRUE(console[3 + k].starts_with("n=" + std::to_string(100 * k) + ",")) << console[3 + k];
    EXPECT_TRUE(std::regex_match(console[3 + k], progress)) << console[3 + k];
  }
  // The remaining lines are joined again so that one pattern can test their wording, order and
  // number together.
  std::string rest;
  for (std::size_t k = 103; k < console.size(); ++k) rest += console[k] + "\n";
  std::string phases =
      "Accepted [0-9]+ out of 10000 \\([0-9]+\\.[0-9]{3}%\\)\\.\nfinal beta = " + number + "\n\n";
  // This message ends in a space, not a newline, so the next "Writing" message continues on the
  // same console line.
  if (shape.tabulated) phases += "computing g and sigma values\\.\\.\\.\\. ";
  if (shape.grid_files) phases += "Writing gvals \\.\\.\\.\nWriting sigvals \\.\\.\\.\n";
  phases += "Writing xvals \\.\\.\\.\n";
  for (int k = 0; k < 5; ++k)
    phases +=
        "generating Markov Chain \\.\\.\\.\nrun the M-H algorithm for 100000 times, and acceptance "
        "rate is "
        "\\([0-9]+\\.[0-9]{3}%\\)\\.\nWriting xlist vals \\.\\.\\.\n";
  phases += "testing alpha \\.\\.\\.\nDone\\.\n";
  EXPECT_TRUE(std::regex_match(rest, std::regex(phases))) << rest;

  // Result files and their value counts.
  if (shape.grid_files) {
    for (const std::string name : {"gvals", "sigvals"}) {
      const std::string text = read_file(folder / name);
      const auto lines = split_lines(text);
      EXPECT_EQ(lines.size(), 810000u) << name;
      expect_block(lines, 0, 810000, name + " = c\\(", name);
      // Exactly one newline may follow the closing parenthesis; the count of lines alone would not
      // pin down the end of the text.
      EXPECT_TRUE(text.ends_with(")\n") && !text.ends_with(")\n\n")) << name;
    }
  }
  {
    const std::string text = read_file(folder / "xvals");
    const auto lines = split_lines(text);
    ASSERT_EQ(lines.size(), 20003u);  // two blocks, an empty line after each, the plot command
    expect_block(lines, 0, 10000, "xvals1 = c\\(", "xvals");
    EXPECT_EQ(lines[10000], "");
    expect_block(lines, 10001, 10000, "xvals2 = c\\(", "xvals");
    EXPECT_EQ(lines[20001], "");
    EXPECT_EQ(lines[20002], "plot(xvals1,xvals2)");
    // Tested on the raw text because the plot command must end the file without a newline.
    EXPECT_TRUE(text.ends_with("plot(xvals1,xvals2)"));
  }
  for (int k = 1; k <= 5; ++k) {
    const std::string name = "xlist" + std::to_string(k);
    const std::string text = read_file(folder / name);
    const auto lines = split_lines(text);
    ASSERT_EQ(lines.size(), 200004u) << name;  // two blocks, an empty line after each, "\n\n"
    expect_block(lines, 0, 100000, "xlist1=c\\(", name);
    expect_block(lines, 100001, 100000, "xlist2=c\\(", name);
    EXPECT_TRUE(text.ends_with(")\n\n\n\n")) << name;
    // The prefix "xlist1=c(" is 9 characters long, so the number starts at index 9, and stod stops
    // at the comma after it. A chain has to start within 0 to 20, both ends included.
    const double start1 = std::stod(lines[0].substr(9));
    EXPECT_TRUE(start1 >= 0 && start1 <= 20) << name << " starts at " << start1;
  }

  // The report: seven estimates, multiples of 1/10000, then one line per phase.
  const auto report = split_lines(read_file(folder / "out"));
  ASSERT_EQ(report.size(), shape.tabulated ? 16u : 15u);
  const char* const points[] = {"0.000000,0.000000",  "0.000000,2.000000",   "5.000000,5.000000",
                                "2.000000,10.000000", "10.000000,10.000000", "20.000000,50.000000",
                                "50.000000,50.000000"};
  for (int k = 0; k < 7; ++k)
    EXPECT_TRUE(std::regex_match(report[k], std::regex("alpha\\(" + std::string(points[k]) +
                                                       "\\) is about [01]\\.[0-9]{4}00")))
        << report[k];
  expect_timing_lines(report, shape.tabulated);
  // Without grid files the plotting line is still in the report, with a time of exactly zero. It
  // is the third activity, hence index 7 + 2.
  if (shape.tabulated && !shape.grid_files) {
    EXPECT_EQ(report[9], "it takes 0.000000 seconds to plot g and sigma");
  }
}

void expect_same_results(const test_support::ProcessResult& a,
                         const std::filesystem::path& folder_a,
                         const test_support::ProcessResult& b,
                         const std::filesystem::path& folder_b) {
  EXPECT_EQ(a.exit_status, b.exit_status);
  // Compared as a plain condition so that a mismatch prints a short message instead of two whole
  // consoles.
  EXPECT_TRUE(a.standard_output == b.standard_output) << "console differs";
  test_support::expect_same_files(folder_b, folder_a);
}

}  // namespace plane_checks
