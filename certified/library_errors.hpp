#pragma once

// The C library's error figures that every certified bound rests on (the bounds of
// line/certified_scale.cpp, plane/certified/certified_grid.cpp and certified/decision.hpp
// quote these names and nothing else).
//
// Documented: the comments of glibc's own implementations (2.28 and later; 2.36 here)
// give pow a worst-case error of 0.54 ulp and exp 0.511 ulp (without FMA), and log
// about 0.52 ulp. The GNU C Library manual's table of errors in math functions lists
// only the largest error its test suite has seen per architecture, in whole ulps, and is
// not installed on the machine these figures were measured on, so it is not quoted.
// Taken: 2^-51 relative for each, that is 4 u (two ulps or more), over three times every
// documented figure, so that neither the variant glibc selects for the processor (FMA
// versions of exp, log and pow) nor a worse argument than the documents saw comes near.
//
// Measured with glibc 2.36 on x86-64 (AVX2 and FMA), against the 64-bit-mantissa long
// double functions, 2 * 10^7 random arguments each: the largest error seen was
//   pow(x, 0.5), x in [2^-100, 2^100]:         0.5083 ulp
//   pow(a, 2), a in [2^-20, 2^20]:            0.5000 ulp (correctly rounded)
//   pow(b, y), y in [-2, 2]:                   0.5083 ulp
//   exp(x), x in [-708, 0]:                    0.5078 ulp
//   exp(x), x in [-745, -708] (subnormal):     0.5039 ulp of 2^-1074
//   log(z), z in [2^-1000, 2^1000]:            0.5093 ulp
// tests/core/library_errors_test.cpp checks every assumption below on a million
// arguments of the kinds the programs pass.
namespace certified::library_errors {

// pow(x, y) for x > 0 with a normal result: within pow_error of the true power, relative;
// a subnormal result within 2^-1074 absolute; +inf where the power overflows.
inline constexpr double pow_error = 0x1p-51;

// exp(x): within exp_error relative while the result is normal, and within 2^-1074
// absolute once it is subnormal. e^x is below 0.47 * 2^-1074 for x <= -745.2, farther
// from 2^-1074 than the documented error, so exp(x) is +0 exactly there.
inline constexpr double exp_error = 0x1p-51;
inline constexpr double exp_zero_below = -745.2;

// log(x) for x normal and positive: within log_error relative.
inline constexpr double log_error = 0x1p-51;

// printf("%f") rounds the exact binary value of its argument correctly to six decimals
// (glibc formats from the exact value in every rounding mode).

}  // namespace certified::library_errors
