#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace core {

// The state n steps on of the 48-bit recurrence x -> (a x + c) mod 2^48. The n-fold map
// is again x -> A x + C; it is built by squaring the one-step map along the bits of n,
// so a jump costs about 48 steps whatever its length. Unsigned arithmetic wraps modulo
// 2^64, a multiple of 2^48, so every product may be masked once at the end.
std::uint64_t lcg48_jump(std::uint64_t x, std::uint64_t a, std::uint64_t c, std::uint64_t n);

// The system's own 48-bit linear congruential generator. It uses the multiplier of
// the C library's drand48 family, but its own addend 0xB16, its own seeding and only
// bits 16 to 47 of the state for each result, so the library's pair never stands in
// for it. A value type: two generators compare equal when their states do.
class Rand48 {
 public:
  static constexpr std::uint64_t multiplier = 0x5DEECE66DULL;
  static constexpr std::uint64_t addend = 0xB16ULL;
  static constexpr std::uint64_t state_mask = (std::uint64_t{1} << 48) - 1;

  Rand48() = default;
  explicit Rand48(std::uint64_t state) : seed0_(state & state_mask) {}

  // seed0 = (i << 16) OR r, where r is the low 16 bits of the first value of the C
  // library's unseeded rand(). This library's rand() exceeds 65535, so the mask keeps
  // r out of the seed bits and every seed gives a stream of its own.
  void srand48(std::uint32_t i);

  // A multiple of 2^-32 in [0, 1 - 2^-32]; 0 is possible, 1 is not.
  double drand48() {
    seed0_ = (seed0_ * multiplier + addend) & state_mask;
    const auto x0 = static_cast<std::uint32_t>(seed0_ >> 16);
    return x0 / 4294967296.0;
  }

  std::uint64_t state() const { return seed0_; }

  // A generator of its own whose draws are this one's after its next n draws; this one
  // is left as it is. Chains that each use a known number of draws start from these.
  using Stream = Rand48;
  Stream stream_after(std::uint64_t n) const { return Rand48(lcg48_jump(seed0_, multiplier, addend, n)); }
  // As if n draws had been made.
  void discard(std::uint64_t n) { seed0_ = lcg48_jump(seed0_, multiplier, addend, n); }

  friend bool operator==(const Rand48&, const Rand48&) = default;

 private:
  std::uint64_t seed0_ = 1;
};

// The C library's reentrant erand48 on a state of its own: the recurrence and the
// doubles of the library's drand48, 0x5DEECE66D and 0xB, the draw built from all 48 bits.
class LibraryStream {
 public:
  static constexpr std::uint64_t multiplier = 0x5DEECE66DULL;
  static constexpr std::uint64_t addend = 0xBULL;

  explicit LibraryStream(std::uint64_t state);

  double drand48();
  std::uint64_t state() const;

  LibraryStream stream_after(std::uint64_t n) const {
    return LibraryStream(lcg48_jump(state(), multiplier, addend, n));
  }

 private:
  unsigned short xsubi_[3];  // the 48 bits, least significant 16 first
};

// The C library's own drand48 family, for the workstation build. Its state lives
// inside the library, so the type carries none; it is read and set through seed48,
// which leaves the library's multiplier and addend at their defaults, as srand48 does.
class LibraryRand48 {
 public:
  void srand48(std::uint32_t i);
  double drand48();

  // The library's state, read without changing it.
  std::uint64_t state() const;

  using Stream = LibraryStream;
  Stream stream_after(std::uint64_t n) const;
  void discard(std::uint64_t n);
};

// The first value of the C library's unseeded rand() sequence. Nothing in the system
// calls srand, so this is the value every call of rand() in a fresh process would
// give first; it is read once and kept.
int unseeded_rand_value();

// Microseconds within the current second of the wall-clock time of day (0 to 999999).
std::uint32_t time_of_day_microseconds();

// Seeds with the given value, or with the microseconds of the time of day when there
// is none, then discards one draw: the first value a program sees is the second
// output of the freshly seeded generator.
template <class Generator>
void seedrand(Generator& generator, std::optional<std::uint32_t> seed) {
  const std::uint32_t value = seed ? *seed : time_of_day_microseconds();
  generator.srand48(value);
  (void)generator.drand48();
}

// Cosine branch of the Box-Muller transform: radius first, angle second. The angle
// factor is the ten-decimal literal 6.2831853072, not the double nearest to 2 pi.
template <class Generator>
double normal(Generator& generator) {
  const double R = -std::log(generator.drand48());
  const double theta = generator.drand48() * 6.2831853072;
  return std::sqrt(R + R) * std::cos(theta);
}

}  // namespace core
