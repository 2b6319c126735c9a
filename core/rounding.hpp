#pragma once

// What the certified fast evaluations assume about this machine's arithmetic and C
// library, and the constants of the vectorised exp they share (core/avx2.hpp).
namespace core::rounding {

// u: IEEE binary64, round to nearest, no flush to zero.
inline constexpr double unit = 0x1p-53;
// glibc pow: documented worst case 0.54 ulp; taken as 2^-51 relative (about 3.7 times
// that) while the result is normal.
inline constexpr double pow_error = 0x1p-51;
// glibc exp: documented 0.511 ulp; taken as 2^-51 relative, plus 2^-1074 absolute for
// subnormal results, and exp(x) = +0 exactly for x <= -745.2.
inline constexpr double exp_error = 0x1p-51;
// core::scaled_exp: within 3e-11 relative while its result is normal.
inline constexpr double fast_exp_error = 3e-11;
// Arguments below this are masked to zero on the fast side (and give +0 on the plain
// side once below -745.2); the fast side then computes 2^600 e^x, which stays normal.
inline constexpr double mask_limit = -747.0;
inline constexpr int scaled_exponent = 600;

}  // namespace core::rounding
