#pragma once

#include <time.h>

#include <cstdint>
#include <span>

namespace core {

// Processor time in whole ticks, as the platform clocks of the original builds count
// it: 1000 ticks per second on the desktop, 1000000 on the workstation. Readings and
// their differences are 64-bit, so long phases never wrap.
class ProcessorClock {
 public:
  explicit constexpr ProcessorClock(std::int64_t ticks_per_second)
      : ticks_per_second_(ticks_per_second), divisor_(static_cast<double>(ticks_per_second)) {}

  // Processor time used by the whole process (all threads), truncated to whole ticks.
  std::int64_t clock() const;
  // Processor time used by the given threads together (clocks of pthread_getcpuclockid,
  // or CLOCK_THREAD_CPUTIME_ID for the calling thread), truncated to whole ticks.
  std::int64_t clock(std::span<const clockid_t> threads) const;

  // (end - start) converted to double, divided by the ticks per second.
  double seconds(std::int64_t start, std::int64_t end) const {
    return static_cast<double>(end - start) / divisor_;
  }

  std::int64_t ticks_per_second() const { return ticks_per_second_; }

 private:
  std::int64_t ticks_per_second_;
  double divisor_;
};

inline constexpr ProcessorClock desktop_clock{1000};
inline constexpr ProcessorClock workstation_clock{1000000};

}  // namespace core
