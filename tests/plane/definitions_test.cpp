// The eight two-dimensional programs' definitions against the table of each program.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "programs/ex4-base/definition.hpp"
#include "programs/ex4-c1/definition.hpp"
#include "programs/ex4-c3/definition.hpp"
#include "programs/ex4-kernel2-1/definition.hpp"
#include "programs/ex4-kernel2-c2/definition.hpp"
#include "programs/ex4-kernel2-c3/definition.hpp"
#include "programs/ex4-kernel4-2/definition.hpp"
#include "programs/ex4-run4/definition.hpp"
#include "tests/plane/small.hpp"
#include "plane/model.hpp"

namespace {

using Kernel = literal::Experiment::Kernel;
enum class Files { grid, no_grid };
enum class Scale { tabulated, live };
enum class Uniforms { own, library };
enum class Clock { desktop, workstation };

struct Definition {
  std::string name;
  literal::Experiment actual;  // the program's definition, as the literal evaluation reads it
  std::vector<std::array<double, 2>> report_points;
  core::Settings settings;
  Kernel kernel;
  double eta_exponent;
  Files files;
  Scale scale;
  Uniforms uniforms;
  Clock clock;
  double sigma_0_3_4;  // sigma(0, 3, 4) with beta 0: the tail factor at distance 5
};

void PrintTo(const Definition& d, std::ostream* os) { *os << d.name; }

template <class D>
Definition row(std::string name, core::Settings settings, Kernel kernel, double eta_exponent, Files files,
               Scale scale, Uniforms uniforms, Clock clock, double sigma_0_3_4) {
  return {std::move(name), test_plane::literal_of<D>(D::experiment), D::experiment.report_points, settings, kernel,
          eta_exponent, files, scale, uniforms, clock, sigma_0_3_4};
}

class Definitions : public testing::TestWithParam<Definition> {};

TEST_P(Definitions, MatchTheProgramTable) {
  const Definition& d = GetParam();
  const literal::Experiment& e = d.actual;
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
  EXPECT_EQ(plane::sigma_from_g(e.settings, e.settings.beta, 0.0, 3, 4), d.sigma_0_3_4);
  const std::vector<std::array<double, 2>> points{{0, 0}, {0, 2}, {5, 5}, {2, 10}, {10, 10}, {20, 50}, {50, 50}};
  EXPECT_EQ(d.report_points, points);

  // Every program keeps the full sizes.
  const literal::Experiment::Sizes& z = e.sizes;
  EXPECT_EQ(z.record_length, 10000);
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

constexpr core::Settings settings(double alpha1, double bn, double C, double ggamma, double width) {
  return {.alpha1 = alpha1, .alpha2 = 1, .bn = bn, .beta = 0, .C = C, .ggamma = ggamma, .height = 0.5, .width = width};
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Definitions,
    testing::Values(
        row<ex4_kernel2_c2::Definition>("ex4_kernel2_c2", settings(1, 1, 0.1, 1, 0.5), Kernel::kernel2, 0.5,
                                        Files::grid, Scale::tabulated, Uniforms::own, Clock::desktop, 1.5),
        row<ex4_c3::Definition>("ex4_c3", settings(0.5, 1, 0.1, 2, 0.5), Kernel::kernel1, 0.5, Files::grid,
                                Scale::tabulated, Uniforms::own, Clock::desktop, 2.25),
        row<ex4_c1::Definition>("ex4_c1", settings(1, 1, 1, 2, 0.5), Kernel::kernel1, 0.5, Files::grid,
                                Scale::tabulated, Uniforms::own, Clock::desktop, 36),
        row<ex4_kernel2_1::Definition>("ex4_kernel2_1", settings(1, 1, 1, 2, 0.5), Kernel::kernel2, 0.5,
                                       Files::grid, Scale::tabulated, Uniforms::own, Clock::desktop, 36),
        row<ex4_kernel4_2::Definition>("ex4_kernel4_2", settings(1, 1, 0.01, 2, 5), Kernel::kernel4, 0.8,
                                       Files::no_grid, Scale::tabulated, Uniforms::own, Clock::desktop,
                                       std::pow(5 * 0.01 + 1, 2.0)),
        row<ex4_kernel2_c3::Definition>("ex4_kernel2_c3", settings(1, 10, 0.1, 2, 0.5), Kernel::kernel2, 0.8,
                                        Files::no_grid, Scale::tabulated, Uniforms::own, Clock::desktop, 2.25),
        row<ex4_base::Definition>("ex4_base", settings(1, 1, 1, 2, 0.5), Kernel::kernel1, 0.5, Files::grid,
                                  Scale::live, Uniforms::own, Clock::desktop, 36),
        row<ex4_run4::Definition>("ex4_run4", settings(2, 1, 0.1, 2, 0.5), Kernel::kernel1, 0.5, Files::grid,
                                  Scale::tabulated, Uniforms::library, Clock::workstation, 2.25)),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
