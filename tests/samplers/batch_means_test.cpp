// Batch means on sequences whose batch means, standard error and z-score are worked
// out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "tests/support/batch_means.hpp"

namespace {

using test_support::batch_means;
using test_support::BatchMeans;
using test_support::z_score;

// 1, 2, ..., 12 in four batches: batch means 2, 5, 8 and 11, their mean 6.5, squared
// deviations 20.25 + 2.25 + 2.25 + 20.25 = 45, variance 45 / 3 = 15, standard error
// sqrt(15 / 4). (The standard error of twelve independent values would be
// sqrt(13 / 12), and the divisor 4 would give sqrt(45 / 16).)
TEST(BatchMeans, OfOneToTwelveInFourBatches) {
  const std::vector<double> one_to_twelve{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const BatchMeans one_chain = batch_means({one_to_twelve}, 4);
  EXPECT_EQ(one_chain.mean, 6.5);
  EXPECT_EQ(one_chain.standard_error, std::sqrt(3.75));
  EXPECT_EQ(one_chain.batches, 4);
  EXPECT_EQ(z_score(one_chain, 5.0), 1.5 / std::sqrt(3.75));

  // The same batches from two chains of two batches each.
  const BatchMeans two_chains = batch_means({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, 2);
  EXPECT_EQ(two_chains.mean, 6.5);
  EXPECT_EQ(two_chains.standard_error, std::sqrt(3.75));
  EXPECT_EQ(two_chains.batches, 4);
}

TEST(BatchMeans, OrderWithinABatchDoesNotMatterButOrderAcrossBatchesDoes) {
  // Batches {1, 3} and {3, 1}: equal means, standard error 0.
  EXPECT_EQ(batch_means({{1, 3, 3, 1}}, 2).standard_error, 0.0);
  // Batches {1, 1} and {3, 3}: means 1 and 3, variance 2, standard error sqrt(2 / 2) = 1.
  const BatchMeans sorted = batch_means({{1, 1, 3, 3}}, 2);
  EXPECT_EQ(sorted.mean, 2.0);
  EXPECT_EQ(sorted.standard_error, 1.0);
  EXPECT_EQ(z_score(sorted, -2.0), 4.0);
}

TEST(BatchMeans, RefusesUnevenBatchesChainsOfTwoLengthsAndASingleBatch) {
  EXPECT_THROW(batch_means({{1, 2, 3}}, 2), std::invalid_argument);
  EXPECT_THROW(batch_means({{1, 2}, {1, 2, 3, 4}}, 2), std::invalid_argument);
  EXPECT_THROW(batch_means({{1, 2}}, 1), std::invalid_argument);
  EXPECT_THROW(batch_means({{}}, 1), std::invalid_argument);
  EXPECT_THROW(batch_means({{1, 2}}, 0), std::invalid_argument);
}

}  // namespace
