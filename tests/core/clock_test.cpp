/*
 * Checks the conversion of processor ticks to seconds and the forward run of two clocks. The
 * workstation divides by 1000000, the desktop by 1000, so 2500000 ticks are 2.5 s or 2500 s.
 */
#include "core/clock.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ProcessorClock, ConvertsTicksWithTheDivisorOfItsPlatform) {
  EXPECT_EQ(core::workstation_clock.seconds(0, 2500000), 2.5);
  EXPECT_EQ(core::desktop_clock.seconds(0, 2500000), 2500.0);
  EXPECT_EQ(core::desktop_clock.seconds(1000, 3500), 2.5);
}

TEST(ProcessorClock, DifferencesBeyondThirtyTwoBitsDoNotWrap) {
  const std::int64_t start = 0;
  // 3 * 2^31 is 6442450944; cut to 32 bits it would read as -2147483648.
  const std::int64_t end = std::int64_t{3} << 31;  // 6442 s of microsecond ticks
  EXPECT_EQ(core::workstation_clock.seconds(start, end), 6442.450944);
}

TEST(ProcessorClock, CountsProcessorTimeForward) {
  const std::int64_t start = core::desktop_clock.clock();
  volatile double sink = 0;
  for (int k = 0; k < 20000000; ++k) sink = sink + 1e-9;
  const std::int64_t end = core::desktop_clock.clock();
  EXPECT_GE(end, start);
  EXPECT_GE(core::workstation_clock.clock(), end * 1000);
}

}  // namespace
