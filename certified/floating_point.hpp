#pragma once

#include <cfenv>

#include <xmmintrin.h>

// The floating-point environment that the certified bounds assume, checked where it
// matters: the rounding mode once per fast structure, the normality of intermediate
// values through the processor's sticky flags.
namespace certified {

// IEEE binary64 with round to nearest and subnormals kept: the C library's rounding
// mode (fegetround) is to nearest, and MXCSR, which every double operation on x86-64
// obeys, rounds to nearest (RC = 00) with neither flush to zero (FZ, bit 15) nor
// denormals are zero (DAZ, bit 6). Read at every call, so that a changed mode is seen.
inline bool fast_path_mode() {
  constexpr unsigned rounding_control = 0x6000;
  constexpr unsigned flush_to_zero = 0x8000;
  constexpr unsigned denormals_are_zero = 0x0040;
  const unsigned csr = _mm_getcsr();
  return std::fegetround() == FE_TONEAREST && (csr & (rounding_control | flush_to_zero | denormals_are_zero)) == 0;
}

// The sticky MXCSR flags of underflow (a rounded result below 2^-1022 that is inexact)
// and overflow: while neither is set, every rounding since they were cleared erred by
// at most u = 2^-53 relative (an exact subnormal result errs by nothing).
inline constexpr unsigned lost_range_flags = 0x0018;  // UE (bit 4) and OE (bit 3)

// Clears both flags once value has been formed: the value is an operand of the
// instruction, so the computations that give it come first.
inline void watch_range_after(double value) {
  unsigned csr;
  asm volatile("stmxcsr %0" : "=m"(csr) : "x"(value) : "memory");
  csr &= ~lost_range_flags;
  asm volatile("ldmxcsr %0" : : "m"(csr) : "memory");
}

// True when no rounding lost range since the last watch_range_after, read once value
// (the last of the watched computations) has been formed.
inline bool range_kept_until(double value) {
  unsigned csr;
  asm volatile("stmxcsr %0" : "=m"(csr) : "x"(value) : "memory");
  return (csr & lost_range_flags) == 0;
}

}  // namespace certified
