/*
 * Jumps a 48-bit linear congruential generator ahead and wraps the C library's drand48 family.
 * LibraryRand48 works on the one state inside the library, while a LibraryStream carries its own
 * three words; both convert to a single integer for lcg48_jump and back.
 */
#include "core/rand48.hpp"

#include <stdlib.h>
#include <sys/time.h>

namespace core {

std::uint64_t lcg48_jump(std::uint64_t x, std::uint64_t a, std::uint64_t c, std::uint64_t n) {
  std::uint64_t jump_a = 1;  // the map of the bits of n taken so far: x -> jump_a x + jump_c
  std::uint64_t jump_c = 0;
  for (; n > 0; n >>= 1) {
    if (n & 1) {
      jump_a = jump_a * a;
      jump_c = jump_c * a + c;
    }
    // Needs the old a, so it comes before the squaring. For n = 3 the result is a^3 x + (a^2 + a +
    // 1) c.
    c = (a + 1) * c;  // the map applied twice: x -> a^2 x + (a c + c)
    a = a * a;
  }
  return (jump_a * x + jump_c) & Rand48::state_mask;
}

namespace {

// 0x123456789ABC becomes 0x9ABC, 0x5678, 0x1234.
void to_words(std::uint64_t state, unsigned short words[3]) {
  for (int k = 0; k < 3; ++k) words[k] = static_cast<unsigned short>(state >> (16 * k));
}

std::uint64_t from_words(const unsigned short words[3]) {
  std::uint64_t state = 0;
  for (int k = 2; k >= 0; --k) state = state << 16 | words[k];
  return state;
}

}  // namespace

int unseeded_rand_value() {
  static const int first = ::rand();
  return first;
}

void Rand48::srand48(std::uint32_t i) {
  const auto r = static_cast<std::uint64_t>(unseeded_rand_value()) & 0xFFFFu;
  // i = 2 with r = 5 gives 0x20005.
  seed0_ = ((static_cast<std::uint64_t>(i) << 16) | r) & state_mask;
}

void LibraryRand48::srand48(std::uint32_t i) { ::srand48(static_cast<long>(i)); }

double LibraryRand48::drand48() { return ::drand48(); }

std::uint64_t LibraryRand48::state() const {
  unsigned short probe[3] = {0, 0, 0};
  // seed48 installs the probe and returns the old state in a library buffer that the next seed48
  // overwrites, so it is copied out first. No other draw may fall between the two calls.
  const std::uint64_t state = from_words(::seed48(probe));
  unsigned short back[3];
  to_words(state, back);
  ::seed48(back);
  return state;
}

LibraryStream LibraryRand48::stream_after(std::uint64_t n) const {
  return LibraryStream(lcg48_jump(state(), LibraryStream::multiplier, LibraryStream::addend, n));
}

void LibraryRand48::discard(std::uint64_t n) {
  unsigned short words[3];
  to_words(lcg48_jump(state(), LibraryStream::multiplier, LibraryStream::addend, n), words);
  ::seed48(words);
}

LibraryStream::LibraryStream(std::uint64_t state) { to_words(state, xsubi_); }

// erand48 advances xsubi_ in place.
double LibraryStream::drand48() { return ::erand48(xsubi_); }

std::uint64_t LibraryStream::state() const { return from_words(xsubi_); }

std::uint32_t time_of_day_microseconds() {
  timeval tmptv{};
  gettimeofday(&tmptv, nullptr);
  return static_cast<std::uint32_t>(tmptv.tv_usec);
}

}  // namespace core
