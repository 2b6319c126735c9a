/*
 * Checks a 48-bit linear congruential generator and a second one that works on the C library's own
 * stream. A draw steps the state first, then returns its upper 32 bits divided by 2^32. Seeding,
 * normal deviates and jumps ahead are each checked against the same steps done by hand on a second
 * generator or on the library. The library keeps one global state, so tests that use it reseed
 * before each comparison.
 */
#include "core/rand48.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr double two32 = 4294967296.0;

TEST(Rand48, WorkedExampleFromStateOne) {
  core::Rand48 generator;
  EXPECT_EQ(generator.drand48(), 384748 / two32);
  // Shifting this state right by 16 gives 0x5DEEC = 384748, the numerator of the draw above.
  EXPECT_EQ(generator.state(), 0x5DEECF183u);
  EXPECT_EQ(generator.drand48(), 4231400098 / two32);
  EXPECT_EQ(generator.state(), 0xFC360AA291DDu);
}

TEST(Rand48, EveryDrawIsAMultipleOfTwoToTheMinus32BelowOne) {
  core::Rand48 generator(0x123456789ABCu);
  for (int k = 0; k < 100000; ++k) {
    const double u = generator.drand48();
    ASSERT_LT(u, 1.0);
    ASSERT_GE(u, 0.0);
    // Scaling by a power of two is exact, so floor changes nothing only if u is a whole multiple
    // of 2^-32.
    ASSERT_EQ(std::floor(u * two32), u * two32);
    ASSERT_EQ(generator.state() >> 48, 0u);
  }
}

TEST(Rand48, SeedingShiftsTheSeedAndOrsTheLowBitsOfTheFirstRandValue) {
  const auto r = static_cast<std::uint64_t>(core::unseeded_rand_value()) & 0xFFFFu;
  core::Rand48 generator;
  generator.srand48(12345);
  EXPECT_EQ(generator.state(), (std::uint64_t{12345} << 16) | r);
  generator.srand48(999999);
  // 999999 is below 2^20, so after the shift by 16 it stays below 2^36.
  EXPECT_EQ(generator.state() >> 36, 0u) << "bits 36 to 47 are zero for the largest microsecond";
  generator.srand48(4294967295u);
  EXPECT_EQ(generator.state() >> 16, 4294967295u) << "the rand() value never reaches the seed bits";
}

TEST(Rand48, DistinctSeedsGiveDistinctStreams) {
  core::Rand48 a, b;
  a.srand48(7);
  b.srand48(8);
  EXPECT_NE(a, b);
  EXPECT_NE(a.drand48(), b.drand48());
}

TEST(Rand48, SeedrandDiscardsOneDraw) {
  core::Rand48 seeded;
  core::seedrand(seeded, 4242u);
  core::Rand48 by_hand;
  by_hand.srand48(4242u);
  const double discarded = by_hand.drand48();
  // Equal states show that seedrand consumes exactly one draw after seeding; the next draw is the
  // second of the stream.
  EXPECT_EQ(seeded, by_hand);
  EXPECT_NE(seeded.drand48(), discarded);
}

TEST(Rand48, ADrawOfZeroComesFromStateBitsSixteenToFortySevenAllZero) {
  // Step backwards: the state s with (s * a + c) mod 2^48 == 0 has a zero draw next.
  // a is odd, so it has an inverse modulo 2^48.
  std::uint64_t inverse = 1;
  // Newton's iteration doubles the number of correct low bits each time: 1, 2, 4 and so on to 64
  // after six rounds, more than the 48 needed.
  for (int k = 0; k < 6; ++k) inverse *= 2 - core::Rand48::multiplier * inverse;
  const std::uint64_t before = ((0 - core::Rand48::addend) * inverse) & core::Rand48::state_mask;
  core::Rand48 generator(before);
  EXPECT_EQ(generator.drand48(), 0.0);
  core::Rand48 again(before);
  const double deviate = core::normal(again);
  EXPECT_FALSE(std::isfinite(deviate)) << "a zero radius draw gives R = +inf and nothing redraws";
}

TEST(Rand48, NormalTakesRadiusThenAngle) {
  core::Rand48 generator(0xABCDEFu);
  core::Rand48 copy = generator;
  // Two separate statements fix the order of the draws; within one expression it would be
  // unspecified.
  const double u1 = copy.drand48();
  const double u2 = copy.drand48();
  const double R = -std::log(u1);
  const double expected = std::sqrt(R + R) * std::cos(u2 * 6.2831853072);
  EXPECT_EQ(core::normal(generator), expected);
  // Equal states show that normal uses exactly two draws.
  EXPECT_EQ(generator, copy);
}

TEST(LibraryRand48, DrawsTheCLibraryStream) {
  core::LibraryRand48 generator;
  generator.srand48(12345);
  ::srand48(12345);
  const double expected = ::drand48();
  // The direct ::drand48() call moved the shared state on, so it is seeded again to repeat the
  // same first draw.
  generator.srand48(12345);
  EXPECT_EQ(generator.drand48(), expected);
}

// A jump of n steps against n draws, for lengths around the powers of two the jump
// squares along and for a chain's length of draws.
TEST(Rand48, AStreamJumpedNStepsDrawsWhatFollowsNDraws) {
  for (const std::uint64_t n : {0u, 1u, 2u, 3u, 4u, 255u, 256u, 1000u, 65537u, 499997u}) {
    core::Rand48 drawn(0x9A3C5E7F1B2Du);
    const core::Rand48 start = drawn;
    for (std::uint64_t k = 0; k < n; ++k) drawn.drand48();
    // stream_after returns a new generator and leaves start as it was, while discard moves its own
    // object; both must match n single draws.
    core::Rand48 jumped = start.stream_after(n);
    EXPECT_EQ(jumped, drawn) << n;
    core::Rand48 discarded = start;
    discarded.discard(n);
    EXPECT_EQ(discarded, drawn) << n;
    EXPECT_EQ(jumped.drand48(), drawn.drand48()) << n;
  }
  EXPECT_EQ(core::Rand48(5).stream_after(std::uint64_t{1} << 48), core::Rand48(5)) << "the period is 2^48";
}

TEST(LibraryRand48, ReadingTheStateLeavesTheLibraryStreamAsItIs) {
  core::LibraryRand48 generator;
  generator.srand48(777);
  const std::uint64_t state = generator.state();
  const double next = ::drand48();
  generator.srand48(777);
  EXPECT_EQ(generator.stream_after(0).state(), state);
  // The library's seed48 replaces the state as it hands back the old one, so a reader built on it
  // must restore what it read, or this second reading and the draw below would differ.
  EXPECT_EQ(generator.state(), state);
  EXPECT_EQ(::drand48(), next);
}

TEST(LibraryRand48, DiscardingNDrawsLeavesTheLibraryWhereNCallsLeaveIt) {
  core::LibraryRand48 generator;
  for (const std::uint64_t n : {0u, 1u, 7u, 499997u}) {
    generator.srand48(2024);
    for (std::uint64_t k = 0; k < n; ++k) (void)::drand48();
    // Draw number n + 1 stands in for the state: after discard(n) the library's next draw must be
    // this one.
    const double expected = ::drand48();
    generator.srand48(2024);
    generator.discard(n);
    EXPECT_EQ(::drand48(), expected) << n;
  }
}

}  // namespace
