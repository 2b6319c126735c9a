/*
 * Checks the grid on which g and sigma are written out, from the axis points to the bytes of the
 * two files. grid_points turns a window into two axes, grid_g_values evaluates a model at each
 * pair of their points, grid_sigma_values derives sigma from those g values, and write_grid_files
 * prints both lists. All of them must agree on one flat order, so the tests compare single
 * positions with direct calls to the model.
 */
#include "plane/grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "programs/ex4-kernel2-c2/definition.hpp"
#include "tests/support/files.hpp"

namespace {

using Model = plane::LearnedScale<core::kernel2>;

// At 15 points a unit the numerators run from -450 to 448, which makes 899 points, and the bound
// 30 is added as the last. The final step is therefore 30 - 448/15 = 2/15.
TEST(GridPoints, NineHundredPointsWithALastStepOfTwoFifteenths) {
  const plane::GridPoints axes = plane::grid_points(sampler::Window{});
  for (const auto* axis : {&axes.first, &axes.second}) {
    ASSERT_EQ(axis->size(), 900u);
    EXPECT_EQ(axis->front(), -30.0);
    EXPECT_EQ((*axis)[1], -449.0 / 15.0);
    EXPECT_EQ((*axis)[898], 448.0 / 15.0);
    EXPECT_EQ(axis->back(), 30.0);
    for (std::size_t k = 1; k < 899; ++k)
      EXPECT_NEAR((*axis)[k] - (*axis)[k - 1], 1.0 / 15.0, 1e-12);
    EXPECT_NEAR((*axis)[899] - (*axis)[898], 2.0 / 15.0, 1e-12) << "449/15 is on neither axis";
  }
}

TEST(GridPoints, FirstAxisFromLeftAndRightSecondFromBottomAndTop) {
  const plane::GridPoints axes = plane::grid_points(
      {.graphsp = 2, .graphleft = -3, .graphright = 1, .graphbottom = -1, .graphtop = 2});
  // Halves from -3 to 0, then the bound 1: 0.5 is left out just as 449/15 is in the full window.
  EXPECT_EQ(axes.first, (std::vector<double>{-3.0, -2.5, -2.0, -1.5, -1.0, -0.5, 0.0, 1.0}));
  EXPECT_EQ(axes.second, (std::vector<double>{-1.0, -0.5, 0.0, 0.5, 1.0, 2.0}));
}

// A model whose g differs from point to point: one record entry off the grid lines.
Model one_entry_model() {
  const core::Settings s = ex4_kernel2_c2::Definition::experiment.settings;
  Model model(s, 0.5, 1);
  // An entry at the origin would give g(a, b) = g(b, a) and hide swapped coordinates; this one
  // does not.
  model.append({0.3, -0.7}, +1, 1);
  return model;
}

TEST(GridValues, FileOrderIsFirstCoordinateOuter) {
  const Model model = one_entry_model();
  const plane::GridPoints axes = plane::grid_points(sampler::Window{});
  const std::vector<double> values = plane::grid_g_values(model, 1, axes);
  ASSERT_EQ(values.size(), 810000u);
  EXPECT_EQ(values[0], model.g(1, -30, -30));
  EXPECT_EQ(values[898], model.g(1, -30, 448.0 / 15.0));
  EXPECT_EQ(values[899], model.g(1, -30, 30));
  EXPECT_EQ(values[900], model.g(1, -449.0 / 15.0, -30));
  EXPECT_EQ(values[809999], model.g(1, 30, 30));
  // 997 shares no factor with 900, so the samples move through the columns: the second one, k =
  // 997, is row 1, column 97.
  for (std::size_t k = 0; k < values.size(); k += 997)
    EXPECT_EQ(values[k], model.g(1, axes.first[k / 900], axes.second[k % 900])) << k;
}

TEST(GridValues, FilesHoldOneBlockEachEndingWithOneLineBreak) {
  test_support::TemporaryDirectory dir;
  test_support::WorkingDirectory cwd(dir.path());
  const Model model = one_entry_model();
  const plane::GridPoints axes = plane::grid_points(
      {.graphsp = 1, .graphleft = 0, .graphright = 2, .graphbottom = 0, .graphtop = 2});
  const std::vector<double> g = plane::grid_g_values(model, 1, axes);
  ASSERT_EQ(g.size(), 4u);  // (0, 0), (0, 2), (2, 0), (2, 2)
  const double beta = 0.25;
  testing::internal::CaptureStdout();
  // The caller opens gvals, while the sigvals line on the console comes from within
  // write_grid_files.
  core::OutputFile gvals = core::announce_and_open("Writing gvals ...\n", "gvals");
  plane::write_grid_files(gvals, {.g = g, .sigma = plane::grid_sigma_values(model.settings(), beta, axes, g)});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Writing gvals ...\nWriting sigvals ...\n");

  auto text = [](const char* header, const std::vector<double>& v) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s%f,\n%f,\n%f,\n%f)\n", header, v[0], v[1], v[2], v[3]);
    return std::string(buffer);
  };
  std::vector<double> sigma;
  for (std::size_t k = 0; k < 4; ++k)
    sigma.push_back(
        plane::sigma_from_g(model.settings(), beta, g[k], axes.first[k / 2], axes.second[k % 2]));
  EXPECT_EQ(test_support::read_file("gvals"), text("gvals = c(", g));
  EXPECT_EQ(test_support::read_file("sigvals"), text("sigvals = c(", sigma));
}

}  // namespace
