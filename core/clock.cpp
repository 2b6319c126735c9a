#include "core/clock.hpp"

#include <time.h>

namespace core {

std::int64_t ProcessorClock::clock() const {
  const clockid_t process[] = {CLOCK_PROCESS_CPUTIME_ID};
  return clock(process);
}

std::int64_t ProcessorClock::clock(std::span<const clockid_t> threads) const {
  std::int64_t nanoseconds = 0;
  for (const clockid_t thread : threads) {
    timespec now{};
    clock_gettime(thread, &now);
    nanoseconds += static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  }
  return nanoseconds / (1000000000 / ticks_per_second_);
}

}  // namespace core
