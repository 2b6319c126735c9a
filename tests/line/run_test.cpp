// Facts of a run that the byte comparison with the plain evaluation cannot reach: a
// uniform of exactly 0, and the shape of the adaptation record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/rand48.hpp"
#include "line/model.hpp"
#include "programs/ex2-change3/definition.hpp"
#include "programs/norm1d-kernel3-14/definition.hpp"
#include "tests/line/tabulated.hpp"

// The run is generic over the generator: the workstation build draws from the C library.
template class sampler::Run<norm1d_kernel3_14::Definition::Model, core::LibraryRand48>;

namespace {

using Norm1d = norm1d_kernel3_14::Definition;
using Ex2 = ex2_change3::Definition;

// The generator state whose next draw is exactly 0: the state before 0 in the sequence.
core::Rand48 next_draw_is_zero() {
  std::uint64_t inverse = core::Rand48::multiplier;  // correct to 3 bits: the multiplier is odd
  for (int k = 0; k < 5; ++k) inverse *= 2 - core::Rand48::multiplier * inverse;
  return core::Rand48((0 - core::Rand48::addend) * inverse);
}

TEST(NaNRatio, CountsAsProbabilityZeroInTheMeanEstimateAndRejectsInTheCount) {
  core::Rand48 zero = next_draw_is_zero();
  ASSERT_EQ(core::Rand48(zero).drand48(), 0.0);

  // The first trial's radius is -log(0) = inf, so the proposal is infinite, the scale
  // there is infinite and the log ratio is inf - inf.
  test_line::Tabulated<Norm1d> norm1d(1);
  core::Rand48 copy = zero;
  const double sX = norm1d.appsigma(0.0);
  const double Y = core::normal(copy) * sX + 0.0;
  ASSERT_TRUE(std::isinf(Y));
  ASSERT_TRUE(std::isnan(Norm1d::Model::log_ratio({0.0}, {Y}, sX, norm1d.appsigma(Y))));
  norm1d.generator() = zero;
  EXPECT_EQ(norm1d.run().estimate({0.0}), 0.0);

  test_line::Tabulated<Ex2> ex2(1);
  ex2.generator() = zero;
  EXPECT_EQ(ex2.run().estimate({5.0}), 0.0);
}

TEST(AdaptationRecord, AcceptedIterationsCountUpAndRejectedOnesRepeatTheState) {
  test_line::Tabulated<Norm1d> t(1);
  const auto& scale = t.run().scale();
  int accepted = 0;
  for (int n = 0; n < scale.record().size(); ++n) {
    if (scale.record().accept()[n] == 1) {
      ++accepted;
      EXPECT_EQ(scale.record().addsign()[n], 1) << n;
    } else {
      EXPECT_EQ(scale.record().x()[n], n == 0 ? 0.0 : scale.record().x()[n - 1]) << n;
    }
  }
  EXPECT_GT(accepted, 0);
  EXPECT_LT(accepted, scale.record().size());
}

}  // namespace
