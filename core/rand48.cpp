#include "core/rand48.hpp"

#include <stdlib.h>
#include <sys/time.h>

namespace core {

int unseeded_rand_value() {
  static const int first = ::rand();
  return first;
}

void Rand48::srand48(std::uint32_t i) {
  const auto r = static_cast<std::uint64_t>(unseeded_rand_value()) & 0xFFFFu;
  seed0_ = ((static_cast<std::uint64_t>(i) << 16) | r) & state_mask;
}

void LibraryRand48::srand48(std::uint32_t i) { ::srand48(static_cast<long>(i)); }

double LibraryRand48::drand48() { return ::drand48(); }

std::uint32_t time_of_day_microseconds() {
  timeval tmptv{};
  gettimeofday(&tmptv, nullptr);
  return static_cast<std::uint32_t>(tmptv.tv_usec);
}

}  // namespace core
