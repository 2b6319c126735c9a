// --describe against the run it describes: for every program of the list, and for a
// table of --set, --scale, --target and --record combinations, the description is
// printed without a file touched, its keys come in their fixed order, and the run made
// with the same options writes exactly the files it names, with the sizes, grid axes,
// report points and timing lines it gives; run.json holds the same description.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/files.hpp"
#include "tests/support/process.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using test_support::read_file;
using test_support::read_r_vectors;
using test_support::run_program;
using test_support::split_lines;
using test_support::TemporaryDirectory;
using Arguments = std::vector<std::string>;

const std::vector<std::string> description_keys{"schema", "program", "dimension", "target", "window",
                                                "scale",  "fixed_scale", "settings", "sizes", "table",
                                                "grid",   "sampling", "files", "report"};

// The description that the program prints for these arguments, with nothing written.
json describe(const std::string& program, const Arguments& arguments) {
  TemporaryDirectory folder;
  Arguments with_describe = arguments;
  with_describe.push_back("--describe");
  const auto result = run_program(program, with_describe, folder.path());
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_error, "");
  EXPECT_TRUE(test_support::file_names(folder.path()).empty());
  return json::parse(result.standard_output);
}

// The arguments with small sizes for the program, chosen from its own description: a short
// adaptation, short chains, few trials, and a coarse grid where it has one; a setting that
// the arguments give keeps their value.
Arguments small(const std::string& program, const Arguments& arguments) {
  const json d = describe(program, {});
  std::vector<std::string> sizes{"iterations=300", "chain_length=2000", "trials=200"};
  if (d["settings"].contains("graphsp")) sizes.push_back(d["dimension"] == 1 ? "graphsp=5" : "graphsp=2");
  Arguments a = arguments;
  for (const std::string& size : sizes) {
    const std::string name = size.substr(0, size.find('=') + 1);
    if (std::none_of(arguments.begin(), arguments.end(), [&](const std::string& s) { return s.starts_with(name); }))
      a.insert(a.end(), {"--set", size});
  }
  return a;
}

struct DescribeCase {
  std::string name;
  std::string program;
  Arguments arguments;  // besides the small sizes; a --set here replaces theirs
};

void PrintTo(const DescribeCase& c, std::ostream* os) { *os << c.name; }

std::vector<DescribeCase> describe_cases() {
  std::vector<DescribeCase> cases;
  std::ifstream list(PROGRAM_LIST);
  for (std::string line; std::getline(list, line);)
    if (!line.empty() && line[0] != '#') {
      const std::string program = line.substr(0, line.find(' '));
      cases.push_back({test_support::test_name(program), program, {"--seed", "4"}});
    }
  const std::vector<DescribeCase> combinations{
      {"line_table_spacing", "norm1d-kernel3-14", {"--seed", "4", "--set", "table_spacing=0.02", "--set", "C=0.1"}},
      {"line_usual_fixed_target", "norm1d-kernel3-14", {"--seed", "4", "--target", "student-t:df=3", "--scale", "fixed"}},
      {"live_line_global", "ex1-kernel1", {"--seed", "4", "--scale", "global", "--record"}},
      {"two_modes_grid", "ex2-change3", {"--seed", "4", "--set", "graphsp=10", "--set", "graphleft=-20"}},
      {"two_modes_fixed_target", "ex2-change3", {"--seed", "4", "--scale", "fixed=1.5", "--target", "two-modes:separation=4"}},
      {"plane_graphsp", "ex4-c1", {"--seed", "4", "--set", "graphsp=10", "--record"}},
      {"plane_window", "ex4-kernel2-c2",
       {"--seed", "4", "--set", "graphleft=-5", "--set", "graphright=5", "--set", "graphbottom=0", "--set", "graphtop=3"}},
      {"plane_without_g_chains", "ex4-c3", {"--seed", "4", "--scale", "without-g", "--set", "chains=2"}},
      {"plane_no_grid_table", "ex4-kernel2-c3", {"--seed", "4", "--set", "table_cells=40", "--set", "table_spacing=0.25"}},
      {"plane_no_grid_global", "ex4-kernel4-2", {"--seed", "4", "--scale", "global"}},
      {"plane_covariance_record", "ex4-c1", {"--seed", "4", "--scale", "covariance", "--set", "cov_start=20", "--record"}},
      {"line_covariance_robust_target", "ex1-kernel1",
       {"--seed", "4", "--scale", "covariance-robust", "--target", "student-t:df=3", "--set", "robust_step=0.5"}},
      {"live_plane_target_fixed", "ex4-base", {"--seed", "4", "--target", "ridge:b=0.1", "--scale", "fixed"}},
      {"workstation_target_record", "ex4-run4", {"--seed", "4", "--target", "correlated", "--record"}},
  };
  cases.insert(cases.end(), combinations.begin(), combinations.end());
  return cases;
}

// The points of an axis as the description gives them.
std::vector<double> axis_points(const json& axis) {
  std::vector<double> points;
  const int n = axis["points"];
  for (int k = 0; k + 1 < n; ++k) points.push_back(axis["first"].get<double>() + k * axis["spacing"].get<double>());
  if (n > 0) points.push_back(axis["last"]);
  return points;
}

class Descriptions : public testing::TestWithParam<DescribeCase> {};

TEST_P(Descriptions, SayWhatTheRunDoes) {
  const DescribeCase& c = GetParam();
  const Arguments arguments = small(c.program, c.arguments);
  const json d = describe(c.program, arguments);
  std::vector<std::string> keys;
  for (const auto& [key, value] : d.items()) keys.push_back(key);
  ASSERT_EQ(keys, description_keys);
  EXPECT_EQ(d["schema"], 1);
  EXPECT_EQ(d["program"], c.program);

  TemporaryDirectory folder;
  const auto result = run_program(c.program, arguments, folder.path());
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;

  // the files, and the sizes of what they hold
  const std::set<std::string> named = d["files"].get<std::set<std::string>>();
  EXPECT_EQ(test_support::file_names(folder.path()), named);
  const bool plane = d["dimension"] == 2;
  const int chains = d["sizes"]["chains"];
  const std::size_t length = d["sizes"]["chain_length"];
  for (int k = 1; k <= chains; ++k)
    EXPECT_EQ(read_r_vectors(folder.path() / ("xlist" + std::to_string(k))).at(plane ? "xlist2" : "xlist").size(), length);
  // the memory estimate holds every state of every chain, 8 bytes a coordinate
  EXPECT_EQ(d["sizes"]["memory"]["chains"].get<std::size_t>(), chains * (plane ? 2 : 1) * length * 8);
  if (named.contains("xvals"))
    EXPECT_EQ(read_r_vectors(folder.path() / "xvals").at(plane ? "xvals2" : "xvals").size(),
              d["sizes"]["iterations"].get<std::size_t>());
  EXPECT_EQ(named.contains("gvals"), !d["grid"].is_null());
  if (named.contains("gvals")) {
    const std::size_t values = d["grid"]["values"];
    EXPECT_EQ(read_r_vectors(folder.path() / "gvals").at("gvals").size(), values);
    EXPECT_EQ(read_r_vectors(folder.path() / "sigvals").at("sigvals").size(), values);
    std::size_t product = 1;
    for (const json& axis : d["grid"]["axes"]) product *= axis["points"].get<std::size_t>();
    EXPECT_EQ(product, values);
    ASSERT_EQ(d["grid"]["axes"].size(), d["dimension"].get<std::size_t>());
    // the line's plotting grid names its points in its plot command: i / graphsp
    const std::string text = read_file(folder.path() / "gvals");
    int low = 0, high = 0, divisor = 0;
    if (std::sscanf(text.c_str() + text.rfind("plot("), "plot(((%d:%d)/%d)", &low, &high, &divisor) == 3) {
      const std::vector<double> points = axis_points(d["grid"]["axes"][0]);
      ASSERT_EQ(points.size(), static_cast<std::size_t>(high - low + 1));
      for (int i = low; i <= high; ++i) EXPECT_NEAR(points[i - low], static_cast<double>(i) / divisor, 1e-9);
    }
  }

  // the report: a line per point, the timing lines in order
  std::vector<std::string> estimates, timings;
  for (const std::string& line : split_lines(read_file(folder.path() / "out"))) {
    if (line.starts_with("alpha(")) estimates.push_back(line.substr(6, line.find(')') - 6));
    if (line.starts_with("it takes ")) timings.push_back(line.substr(line.find(" seconds to ") + 12));
  }
  EXPECT_EQ(timings, d["report"]["timings"].get<std::vector<std::string>>());
  ASSERT_EQ(estimates.size(), d["report"]["points"].size());
  for (std::size_t k = 0; k < estimates.size(); ++k) {
    std::string point;
    for (const json& x : d["report"]["points"][k]) {
      char text[64];
      std::snprintf(text, sizeof text, "%s%f", point.empty() ? "" : ",", x.get<double>());
      point += text;
    }
    EXPECT_EQ(estimates[k], point);
  }

  // each --set in the run, every other setting as defined
  std::set<std::string> changed;
  for (std::size_t k = 0; k + 1 < arguments.size(); ++k)
    if (arguments[k] == "--set") {
      const std::string name = arguments[k + 1].substr(0, arguments[k + 1].find('='));
      changed.insert(name);
      EXPECT_EQ(d["settings"][name]["value"].get<double>(), std::stod(arguments[k + 1].substr(name.size() + 1))) << name;
    }
  for (const auto& [name, setting] : d["settings"].items())
    if (!changed.contains(name)) EXPECT_EQ(setting["value"], setting["defined"]) << name;

  // the record: the same description, then what only the run knows
  if (named.contains("run.json")) {
    json record = json::parse(read_file(folder.path() / "run.json"));
    EXPECT_EQ(record["complete"], true);
    json described;
    for (const std::string& key : description_keys) described[key] = record[key];
    EXPECT_EQ(described, d);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Descriptions, testing::ValuesIn(describe_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

// The description of --set graphsp=10 and --set table_spacing=0.02: the axes move with the
// settings (the analysis draws on these, not on the defined ones).
TEST(Descriptions, AxesFollowTheSettings) {
  const json plane = describe("ex4-c1", {"--set", "graphsp=10"});
  for (const json& axis : plane["grid"]["axes"]) {
    EXPECT_EQ(axis["first"], -30.0);
    EXPECT_EQ(axis["spacing"], 0.1);
    EXPECT_EQ(axis["points"], 600);  // (30 - -30) * 10, the last at 30 in place of 29.9
    EXPECT_EQ(axis["last"], 30.0);
  }
  const json line = describe("norm1d-kernel3-14", {"--set", "table_spacing=0.02"});
  EXPECT_EQ(line["table"]["window"], json::parse("[[-50.0, 150.0]]"));
  EXPECT_EQ(line["grid"]["axes"][0], json::parse(R"({"first": -50.0, "spacing": 0.02, "points": 10001, "last": 150.0})"));
  EXPECT_EQ(line["grid"]["source"], "table");
}

}  // namespace
