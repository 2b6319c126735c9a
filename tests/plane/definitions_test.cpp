// The two-dimensional programs' definitions (every planar program of programs/list)
// against this file's own table of each program.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "plane_programs.hpp"
#include "program_list.hpp"
#include "tests/support/files.hpp"
#include "tests/plane/small.hpp"
#include "plane/model.hpp"

namespace {

using Kernel = literal::Experiment::Kernel;
// Each two-way choice has a type of its own, so a row with two of them swapped does not compile;
// the test turns each into the matching bool of the literal experiment.
enum class Files { grid, no_grid };
enum class Scale { tabulated, live };
enum class Uniforms { own, library };
enum class Clock { desktop, workstation };

// A program's row of the table.
struct Expected {
  core::Settings settings;
  Kernel kernel;
  double eta_exponent;
  Files files;
  Scale scale;
  Uniforms uniforms;
  Clock clock;
  double sigma_0_3_4;  // sigma(0, 3, 4) with beta 0: the tail factor at distance 5
};

// alpha2, beta and height are the same in every row, so a program that changes one of them fails
// its comparison, even where its kernel never reads that value.
constexpr core::Settings settings(double alpha1, double bn, double C, double ggamma, double width) {
  return {.alpha1 = alpha1, .alpha2 = 1, .bn = bn, .beta = 0, .C = C, .ggamma = ggamma, .height = 0.5, .width = width};
}

// The last value of a row is (5 * C + 1) to the power ggamma: C 0.1 gives 1.5 with ggamma 1 and
// 2.25 with ggamma 2, and C 1 gives 36 with ggamma 2. The row with C 0.01 calls pow because the
// test compares exactly, and a typed 1.1025 need not equal the rounded result.
const std::map<std::string, Expected, std::less<>> table{
    {"ex4-kernel2-c2",
     {settings(1, 1, 0.1, 1, 0.5), Kernel::kernel2, 0.5, Files::grid, Scale::tabulated, Uniforms::own, Clock::desktop,
      1.5}},
    {"ex4-c3",
     {settings(0.5, 1, 0.1, 2, 0.5), Kernel::kernel1, 0.5, Files::grid, Scale::tabulated, Uniforms::own,
      Clock::desktop, 2.25}},
    {"ex4-c1",
     {settings(1, 1, 1, 2, 0.5), Kernel::kernel1, 0.5, Files::grid, Scale::tabulated, Uniforms::own, Clock::desktop,
      36}},
    {"ex4-kernel2-1",
     {settings(1, 1, 1, 2, 0.5), Kernel::kernel2, 0.5, Files::grid, Scale::tabulated, Uniforms::own, Clock::desktop,
      36}},
    {"ex4-kernel4-2",
     {settings(1, 1, 0.01, 2, 5), Kernel::kernel4, 0.8, Files::no_grid, Scale::tabulated, Uniforms::own,
      Clock::desktop, std::pow(5 * 0.01 + 1, 2.0)}},
    {"ex4-kernel2-c3",
     {settings(1, 10, 0.1, 2, 0.5), Kernel::kernel2, 0.8, Files::no_grid, Scale::tabulated, Uniforms::own,
      Clock::desktop, 2.25}},
    {"ex4-base",
     {settings(1, 1, 1, 2, 0.5), Kernel::kernel1, 0.5, Files::grid, Scale::live, Uniforms::own, Clock::desktop, 36}},
    {"ex4-run4",
     {settings(2, 1, 0.1, 2, 0.5), Kernel::kernel1, 0.5, Files::grid, Scale::tabulated, Uniforms::library,
      Clock::workstation, 2.25}},
};

// A planar program of programs/list with its definition.
struct Definition {
  std::string name;
  literal::Experiment actual;  // the program's definition, as the literal evaluation reads it
  // Held beside the experiment because literal::Experiment has no field for them; the literal run
  // carries its own seven points.
  std::vector<std::array<double, 2>> report_points;
};

void PrintTo(const Definition& d, std::ostream* os) { *os << d.name; }

std::vector<Definition> definitions() {
  std::vector<Definition> all;
  // A definition is a type, known only inside this call, while the test's parameters are run-time
  // values. The lambda therefore copies what the test needs into a Definition while D is at hand.
  program_list::each_plane_program([&]<class D>(std::string_view name) {
    all.push_back({std::string(name), test_plane::literal_of<D>(D::experiment), D::experiment.report_points});
  });
  return all;
}

class Definitions : public testing::TestWithParam<Definition> {};

TEST_P(Definitions, MatchTheProgramTable) {
  // A listed program without a row stops at the assertion, before the end iterator would be
  // dereferenced.
  const auto row = table.find(GetParam().name);
  ASSERT_NE(row, table.end()) << GetParam().name << " has no row in the table";
  const Expected& d = row->second;
  const literal::Experiment& e = GetParam().actual;
  EXPECT_EQ(e.settings.alpha1, d.settings.alpha1);
  EXPECT_EQ(e.settings.alpha2, d.settings.alpha2);
  EXPECT_EQ(e.settings.bn, d.settings.bn);
  EXPECT_EQ(e.settings.beta, d.settings.beta);
  EXPECT_EQ(e.settings.C, d.settings.C);
  EXPECT_EQ(e.settings.ggamma, d.settings.ggamma);
  EXPECT_EQ(e.settings.height, d.settings.height);
  EXPECT_EQ(e.settings.width, d.settings.width);
  EXPECT_EQ(e.kernel, d.kernel);
  EXPECT_EQ(e.eta_exponent, d.eta_exponent);
  EXPECT_EQ(e.grid_files, d.files == Files::grid);
  EXPECT_EQ(e.tabulated, d.scale == Scale::tabulated);
  EXPECT_EQ(e.library_uniforms, d.uniforms == Uniforms::library);
  EXPECT_EQ(e.workstation_clock, d.clock == Clock::workstation);
  // With g and beta both 0 the two exponentials are 1, and (3, 4) lies at distance 5, so only the
  // tail factor remains.
  EXPECT_EQ(plane::sigma_from_g(e.settings, e.settings.beta, 0.0, 3, 4), d.sigma_0_3_4);
  // Order counts as well as content: the estimates draw one after another from one stream, so
  // swapped points would give other numbers.
  const std::vector<std::array<double, 2>> points{{0, 0}, {0, 2}, {5, 5}, {2, 10}, {10, 10}, {20, 50}, {50, 50}};
  EXPECT_EQ(GetParam().report_points, points);

  // Every program keeps the full sizes.
  const literal::Experiment::Sizes& z = e.sizes;
  EXPECT_EQ(z.record_length, 10000);
  // The live-scale program takes sigma from the record in its chains and estimates, so its table
  // sizes are left unchecked. For the others, 100 cells of 0.1 from -5 cover -5 up to 5 on each
  // axis.
  if (e.tabulated) {
    EXPECT_EQ(z.table.cells, 100);
    EXPECT_EQ(z.table.spacing, 0.1);
    EXPECT_EQ(z.table.origin, -5.0);
  }
  EXPECT_EQ(z.grid.graphsp, 15);
  EXPECT_EQ(z.grid.graphbottom, -30);
  EXPECT_EQ(z.grid.graphleft, -30);
  EXPECT_EQ(z.grid.graphtop, 30);
  EXPECT_EQ(z.grid.graphright, 30);
  EXPECT_EQ(z.chain_length, 100000);
  EXPECT_EQ(z.trials, 10000);
}

// GoogleTest accepts only letters, digits and underscores in these names, and the programs' names
// have hyphens.
INSTANTIATE_TEST_SUITE_P(Programs, Definitions, testing::ValuesIn(definitions()),
                         [](const auto& param_info) { return test_support::test_name(param_info.param.name); });

// A row of the table that names no planar program of the list is a program lost from it.
TEST(DefinitionsTable, NamesOnlyPlanarProgramsOfTheList) {
  for (const auto& [name, expected] : table) {
    // The dimension is compared too, so a program listed under the same name but not as planar
    // also fails.
    const bool listed = std::ranges::any_of(program_list::programs, [&](const program_list::Program& p) {
      return p.name == name && p.dimension == program_list::Dimension::plane;
    });
    EXPECT_TRUE(listed) << name;
  }
}

}  // namespace
