#pragma once

// The arithmetic facts that the certified fast evaluations share: the unit roundoff of
// the mode they check (certified/floating_point.hpp), and the constants of the vectorised
// exp (certified/avx2.hpp). The C library's figures are in certified/library_errors.hpp.
namespace certified::rounding {

// u: IEEE binary64, round to nearest, subnormals kept.
inline constexpr double unit = 0x1p-53;
// certified::scaled_exp: within 3e-11 relative while its result is normal.
inline constexpr double fast_exp_error = 3e-11;
// Arguments below this are masked to zero on the fast side (and give +0 on the plain
// side once below library_errors::exp_zero_below); the fast side then computes 2^600
// e^x, which stays normal.
inline constexpr double mask_limit = -747.0;
inline constexpr int scaled_exponent = 600;

}  // namespace certified::rounding
