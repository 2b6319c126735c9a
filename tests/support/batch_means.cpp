/*
 * Reduces equally long chains of numbers to one estimate with an error bar. batch_means cuts the
 * chains into batches and from then on works only on the batch means, taken with mean, which also
 * gives the grand mean; z_score expresses the distance to a target in units of the resulting
 * error.
 */
#include "tests/support/batch_means.hpp"

#include <cmath>
#include <stdexcept>

namespace test_support {

double mean(std::span<const double> values) {
  double sum = 0.0;
  for (const double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

BatchMeans batch_means(const std::vector<std::vector<double>>& chains, int batches_per_chain) {
  if (batches_per_chain < 1) throw std::invalid_argument("batch_means: no batches");
  std::vector<double> means;
  for (const std::vector<double>& chain : chains) {
    if (chain.size() != chains.front().size())
      throw std::invalid_argument("batch_means: chains of different lengths");
    // A length of 0 passes the remainder test, so emptiness is tested apart; otherwise mean would
    // divide by zero.
    if (chain.empty() || chain.size() % batches_per_chain != 0)
      throw std::invalid_argument("batch_means: a chain's length is not a multiple of the batch count");
    const std::size_t length = chain.size() / batches_per_chain;
    for (int b = 0; b < batches_per_chain; ++b)
      means.push_back(mean(std::span(chain).subspan(b * length, length)));
  }
  // Also catches an empty list of chains; a single mean would make the divisor count - 1 zero.
  if (means.size() < 2) throw std::invalid_argument("batch_means: fewer than two batches");
  // Batches (1, 3) and (5, 7) have means 2 and 6, so grand is 4, squares 8 and the error sqrt(8 /
  // 1 / 2) = 2.
  const double grand = mean(means);
  double squares = 0.0;
  for (const double m : means) squares += (m - grand) * (m - grand);
  const double count = static_cast<double>(means.size());
  return BatchMeans{.mean = grand,
                    .standard_error = std::sqrt(squares / (count - 1) / count),
                    .batches = static_cast<int>(means.size())};
}

double z_score(const BatchMeans& estimate, double target) {
  return (estimate.mean - target) / estimate.standard_error;
}

}  // namespace test_support
