#pragma once

#include <cfenv>

#include <xmmintrin.h>

namespace test_support {

// The MXCSR bits of flush to zero, denormals are zero, and rounding upward.
inline constexpr unsigned flush_to_zero = 0x8000;
inline constexpr unsigned denormals_are_zero = 0x0040;
inline constexpr unsigned mxcsr_upward = 0x4000;

// A change of the floating-point mode for one scope, undone when it ends: the MXCSR
// bits set on top of the current mode, and the C library's rounding mode (fesetround,
// which sets the x87 and the MXCSR rounding alike).
class ModeChange {
 public:
  ModeChange(unsigned set_bits, int rounding) : csr_(_mm_getcsr()), rounding_(std::fegetround()) {
    if (rounding != rounding_) std::fesetround(rounding);
    _mm_setcsr(_mm_getcsr() | set_bits);
  }
  ~ModeChange() {
    std::fesetround(rounding_);
    _mm_setcsr(csr_);
  }
  ModeChange(const ModeChange&) = delete;
  ModeChange& operator=(const ModeChange&) = delete;

 private:
  unsigned csr_;
  int rounding_;
};

// The ways the mode can leave the fast paths' premises.
struct ModeCase {
  const char* name;
  unsigned set_bits;
  int rounding;
};

inline constexpr ModeCase changed_modes[] = {
    {"flush_to_zero", flush_to_zero, FE_TONEAREST},
    {"denormals_are_zero", denormals_are_zero, FE_TONEAREST},
    {"mxcsr_rounds_upward", mxcsr_upward, FE_TONEAREST},
    {"downward", 0, FE_DOWNWARD},
};

}  // namespace test_support
