#pragma once

#include <immintrin.h>

// Building blocks of the vectorised evaluations: functions compiled for AVX2 and FMA
// inside a build for generic x86-64, called only where cpu_has_avx2() holds.

#define CERTIFIED_AVX2 __attribute__((target("avx2,fma")))
#define CERTIFIED_AVX2_INLINE inline __attribute__((always_inline))

namespace certified {

// True when this processor runs AVX2 and FMA instructions.
inline bool cpu_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}

// 2^SC e^x for x in [-750, 0], with bias = 1023 + SC, within 3e-11 relative while the
// result is normal (SC = 0 for x >= -700, SC = 600 for x >= -750). y = fma(x, LOG2E,
// 1.5 * 2^52) makes k = y - 1.5 * 2^52 the integer nearest x LOG2E, so |x - k ln2| <=
// ln2 (1/2 + 8.3e-14) < 0.34658 and |k| <= 1083. r = fma(-k, LN2, x) differs from x -
// k ln2 by at most |k| |LN2 - ln2| + u |r| <= 1083 * 2^-54 + 0.35 u < 6.1e-14. P(r) is
// the degree-9 Taylor polynomial with coefficients fl(1/j!) in Horner form with FMA:
// truncation |r|^10/10! e^|r| <= 9.75e-12, Horner rounding gamma_9 e^|r| <= 1.42e-15,
// coefficient rounding < 0.01 u; over e^r >= 0.7071 this is <= 1.38e-11 relative, and
// with the error of r <= 1.39e-11. The factor 2^(k + SC) is built in the exponent field
// and is exact while the result is normal.
CERTIFIED_AVX2 CERTIFIED_AVX2_INLINE __m256d scaled_exp(__m256d x, __m256i bias) {
  const __m256d shifter = _mm256_set1_pd(0x1.8p52);
  const __m256d y = _mm256_fmadd_pd(x, _mm256_set1_pd(1.4426950408889634), shifter);
  const __m256d k = _mm256_sub_pd(y, shifter);
  const __m256d r = _mm256_fmadd_pd(k, _mm256_set1_pd(-0.6931471805599453), x);
  __m256d p = _mm256_set1_pd(1.0 / 362880.0);
  p = _mm256_fmadd_pd(p, r, _mm256_set1_pd(1.0 / 40320.0));
  p = _mm256_fmadd_pd(p, r, _mm256_set1_pd(1.0 / 5040.0));
  p = _mm256_fmadd_pd(p, r, _mm256_set1_pd(1.0 / 720.0));
  p = _mm256_fmadd_pd(p, r, _mm256_set1_pd(1.0 / 120.0));
  p = _mm256_fmadd_pd(p, r, _mm256_set1_pd(1.0 / 24.0));
  p = _mm256_fmadd_pd(p, r, _mm256_set1_pd(1.0 / 6.0));
  p = _mm256_fmadd_pd(p, r, _mm256_set1_pd(0.5));
  p = _mm256_fmadd_pd(p, r, _mm256_set1_pd(1.0));
  p = _mm256_fmadd_pd(p, r, _mm256_set1_pd(1.0));
  const __m256i kbits = _mm256_sub_epi64(_mm256_castpd_si256(y), _mm256_castpd_si256(shifter));
  const __m256i scale = _mm256_slli_epi64(_mm256_add_epi64(kbits, bias), 52);
  return _mm256_mul_pd(p, _mm256_castsi256_pd(scale));
}

}  // namespace certified
