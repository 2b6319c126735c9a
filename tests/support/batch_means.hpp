#pragma once

#include <span>
#include <vector>

namespace test_support {

// Sum in index order divided by the count.
double mean(std::span<const double> values);

// The mean of a quantity over independent chains and its Monte Carlo standard error by
// batch means: every chain is cut into the same number of consecutive batches of equal
// length, and the standard error is the standard deviation of all batch means (divisor
// count - 1) over the square root of their count. It is honest when a batch is many
// autocorrelation times long, so that the batch means are nearly independent and nearly
// normal; then (mean - target) / standard error is close to Student's t with count - 1
// degrees of freedom.
struct BatchMeans {
  double mean = 0.0;  // the mean of the batch means: the mean of every value used
  double standard_error = 0.0;
  int batches = 0;
};

// The chains must have one length, a multiple of batches_per_chain, and there must be
// at least two batches in all; otherwise std::invalid_argument.
BatchMeans batch_means(const std::vector<std::vector<double>>& chains, int batches_per_chain);

// (estimate.mean - target) / estimate.standard_error.
double z_score(const BatchMeans& estimate, double target);

}  // namespace test_support
