// Reading the vectors of result files back, in both header styles, past plot commands.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "tests/support/files.hpp"

namespace {

TEST(ReadRVectors, ReadsEveryVectorOfAFileByName) {
  test_support::TemporaryDirectory folder;
  const auto path = folder.path() / "file";
  std::ofstream(path) << "xlist1=c(0.500000,\n-1.250000,\n3.000000)\n\n"
                         "xlist2 = c(nan,\n-inf)\n\n\n\nplot(xlist1,xlist2)";
  const auto vectors = test_support::read_r_vectors(path);
  ASSERT_EQ(vectors.size(), 2u);
  EXPECT_EQ(vectors.at("xlist1"), (std::vector<double>{0.5, -1.25, 3.0}));
  ASSERT_EQ(vectors.at("xlist2").size(), 2u);
  EXPECT_TRUE(std::isnan(vectors.at("xlist2")[0]));
  EXPECT_EQ(vectors.at("xlist2")[1], -INFINITY);
}

}  // namespace
