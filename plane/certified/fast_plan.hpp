#pragma once

#include <cmath>
#include <optional>
#include <vector>

#include "certified/avx2.hpp"
#include "certified/library_errors.hpp"
#include "certified/rounding.hpp"
#include "certified/unrolled_sum.hpp"
#include "plane/certified/fast_value.hpp"

// The plan that the plane's certified fast evaluations share (the grid files' lanes in
// plane/certified/certified_grid.cpp, the points anywhere in plane/certified/fast_points.cpp): the record
// and the constants of the bound, formed once, and the vectorised kernel terms.

// ---------------------------------------------------------------------------------
// The bound B on the fast g of the plane: derivation
//
// Notation. u = 2^-53; fl(.) is IEEE round to nearest. For +, -, *, /, sqrt and fma,
// fl(x op y) = (x op y)(1 + d) + h with |d| <= u, |h| <= 2^-1075, and h = 0 for + and -
// and whenever the result is normal. g_E is the plain evaluation's double, g_F the fast
// one. Every "1.01" or "1.001" below is slack for second-order terms and for forming
// the constant itself in double.
//
// Assumptions about this machine's C library, as certified/library_errors.hpp states them:
//  (A1) pow: E_p = pow_error relative.
//  (A2) exp: E_g = exp_error relative, plus 2^-1074 absolute for subnormal results; and
//       exp(x) = +0 exactly for x <= exp_zero_below = -745.2.
//  (A3) printf("%f") rounds the exact binary value correctly to six decimals.
// The processor: IEEE binary64 with AVX2 and FMA, round to nearest, no flush to zero and
// no denormals are zero (certified::fast_path_mode, checked whenever a plan is made).
//
// 1. The fast exp, 2^SC e^x for x in [-750, 0]: certified::scaled_exp, whose derivation
//    beside it gives <= 1.39e-11 relative while the result is normal. We use E_m =
//    3e-11. SC = 0 for x >= -700 and SC = 600 for x >= -750.
//
// 2. One kernel term: |k_E - k_F| <= rho k_F + tau. d2 = sq(b - x1) + sq(a - x0) is
//    formed by the same operations on both sides, so it is the same double.
//    kernel1: the real exponent is Q = -(sqrt(d2) / bn)^alpha1 / alpha2. The plain
//    side forms pow(d2, .5), / bn, pow(., alpha1), / alpha2: q_E = Q (1 + f_E) with
//    |f_E| <= Phi_E = 1.01 (alpha1 + 1)(E_p + u). The fast side forms
//      alpha1 = 0.5: sqrt(fl(sqrt(d2) * fl(1/bn))) * fl(-1/alpha2)   Phi_F = 1.01 * 4.5 u
//      alpha1 = 1:   sqrt(d2) * fl(-1/fl(bn alpha2))                 Phi_F = 1.01 * 4 u
//      alpha1 = 2:   d2 * fl(-1/fl(fl(bn bn) alpha2))                Phi_F = 1.01 * 4 u
//    so |q_E - q_F| <= Pmax (Phi_E + Phi_F) =: x, where Pmax bounds |Q|: 1.001 (dmax /
//    bn)^alpha1 / alpha2, dmax the largest distance from a record state to a corner of
//    the points' bounding box. When that reaches 700 the fast side runs masked and
//    scaled (SC = 600): a term with q_F < -747 is set to 0, and then q_E < -746.99, so
//    k_E = +0 too (A2); every other term has |Q| <= 747 / (1 - Phi_F), and Pmax =
//    747.75. With k_E = e^{q_E}(1 + e_g) + h_g and k_F = e^{q_F}(1 + e_m):
//      rho = 1.01 [expm1(x)(1 + E_g) + E_g + E_m] / (1 - E_m),   tau = 2^-1074.
//    kernel2 (alpha2 = 1): P = sqrt(d2) alpha1 / bn; the plain side's P has relative
//    error phi_E = 1.01 (E_p + 2u), the fast side's sqrt(d2) * fl(alpha1 / bn) phi_F =
//    1.01 * 3u; 1/(1 + P) has condition <= 1 in P and each side rounds twice more, so
//      rho = 1.02 (phi_E + phi_F + 4u),   tau = 0.
//
// 3. The recursion. Plain: V' = fl(fl(k_E w) + fl(o V)); fast: F' = fma(k_F, w,
//    fl(o F)); w = eta(i) addsign[i] / bn and o = 1 - eta(i) are the same doubles on
//    both sides and 0 <= o <= 1. Both satisfy X' = k w + o X + r with |r| <= gamma (|k w|
//    + o |X|) + mu, gamma = 2.0001 u, mu = 1.0001 * 2^-1074. With e = F - V, k_E <= k_F
//    + dk and |V| <= |F| + |e|:
//      |e'| <= o (1 + gamma) |e| + (1 + gamma) |w| dk + 2 gamma (|w| k_F + o |F|) + 2 mu,
//    and |F_i| <= A_i with A' = (1 + gamma)(|w| k_F + o A) + mu. Unrolled with D_l =
//    prod_{j=l+1}^{n-1} o_j (1 + gamma), and o_l D_l prod_{m<j<l} o_j (1 + gamma) <=
//    D_m, each o|F| rounding at step l is charged to the terms m < l that make up F_l:
//      |g_F - g_E| <= sum_l beta_l k_F,l + A_abs,
//      beta_l = |w_l| D_l [(1 + gamma) rho + 2 gamma (n - l)],
//      A_abs  <= 1.01^2 n ((1 + gamma) 1.01 wmax + 2.0002) 2^-1074   (wmax = max |w_l|;
//    one 1.01 for D_l <= (1 + gamma)^n, which is 1 + 2.3e-11 at most for n <= 10^5).
//
// 4. B in floating point. The fast loop accumulates S = sum beta_l k_F,l with fma;
//    all terms are >= 0, so S has relative error <= n u, and beta_l (about n + 10
//    roundings, relative as every nonzero D_l is checked to be at least 2^-1000 by
//    certified::unrolled_sum) <= (n + 10) 2u. For n <= 10^5 both are below 2.3e-11, and
//      B = fl(S (1 + 2^-30)) + ceil(8 A_abs / 2^-1074) 2^-1074
//    covers them with room. When scaled (SC = 600) the fast side computes 2^600 k_F,
//    2^600 F and 2^600 S exactly as the unscaled recursion times a power of two, with
//    no subnormals; its absolute error terms vanish, the plain side's stay in A_abs.
//    The sign of g_E is decided on the scaled values (fl(g - B) > 0 exactly when
//    g > B). Unscaling g and B by 2^-600 adds at most 2^-1075 each.
//    An inactive point, where every term has q_F < -747, has k_E = k_F = 0 at every
//    term; both recursions stay +0 ((+-0) + (+0) = +0), so g_E = +0.
//    Step kernels (kernel3, kernel4) have no bound: the fast side compares fl(sqrt(d2)
//    / bn) with the edges width and width + width, which differs from the plain
//    fl(pow(d2, .5) / bn) by at most 1.01 (E_p + 3u) of itself. When every term lies
//    farther than twice that from both edges, each k is the same double on both sides,
//    and the fast recursion forms fl(fl(k w) + fl(o F)) like the plain one: g_F = g_E.
//
// 5. From B to identical strings: plane/certified/certified_grid.cpp.
//
// 6. Single points anywhere (FastPoints, for accept tests). The recursion is unrolled:
//    in real arithmetic on the doubles w, o and any kernel values k it gives G(k) =
//    sum_l k_l w_l P_l with P_l = prod_{j=l+1}^{n-1} o_j <= D_l. The plan forms P_l by
//    products from the top (n - 1 - l roundings) and c_l = fl(w_l P_l), checked normal
//    (certified::unrolled_sum, whose D_l is section 3's with growth gamma), so c_l = w_l P_l
//    (1 + t_l) with |t_l| <= 1.01 (n - l) u. The fast side sums k_F,l c_l over l with fma
//    in eight lanes and then adds the lanes; any such order is within 1.01 n u sum
//    |k_F,l c_l| of the exact sum, so |g_F - G(k_F)| <= sum |k_F,l| |w_l| D_l 2.03 n u.
//    The plain side: g_E - G(k_E) is the sum of its steps' roundings carried forward
//    (each <= gamma (|k_E w| + o |V|) + mu), and |G(k_E) - G(k_F)| <= sum |w_l| P_l (rho
//    k_F,l + tau). Charged to the terms as in section 3, both are covered by beta_l but
//    for at most 2 gamma |w_l| D_l per term. So each term carries
//      b_l = beta_l + |w_l| D_l (2.03 n + 4.01) u,
//    the fast loop accumulates S = sum |k_F,l| b_l, and B = S (1 + 2^-30) + A_abs + n
//    2^-1073 (the fast side's own subnormal roundings), all times 2^SC when scaled. For
//    the points anywhere, kernel1 always runs masked and scaled with Pmax = 747.75, and
//    the step kernels' covered points (every term farther than the margin from both
//    edges) have k_E = k_F exactly, rho = 0.
// ---------------------------------------------------------------------------------

namespace plane::fast {

using namespace certified::rounding;         // unit u, E_m, the mask and the scaling
using namespace certified::library_errors;  // E_p, E_g
inline constexpr double gamma = 2.0001 * unit;

enum class Variant { root_half, root_one, square, rational, step3, step4 };

inline bool step_variant(Variant v) { return v == Variant::step3 || v == Variant::step4; }

// Everything the fast side reads, formed once per record.
struct Plan {
  Variant variant = Variant::root_one;
  bool masked = false;
  int scale = 0;             // SC: the fast side computes 2^SC k_F
  double q_factor = 0.0;     // root_one, square: fl(-1/(bn^alpha1 alpha2)); rational: fl(alpha1/bn)
  double inverse_bn = 0.0;   // root_half: fl(1/bn)
  double inverse_alpha2 = 0.0;  // root_half: fl(-1/alpha2)
  double bn = 1.0;
  double alpha1 = 1.0;
  double alpha2 = 1.0;
  double width = 0.0;
  double double_width = 0.0;
  double height = 0.0;
  double edge_margin = 0.0;  // step kernels: twice the relative distance of the two abdifs
  double absolute = 0.0;     // the absolute part of B, times 2^SC
  int nn = 0;
  std::vector<double> x0, x1, w, o, beta;
  certified::UnrolledSum unrolled;  // c_l and D_l, for the points anywhere
};

// Section 6 for the unrolled sum, wherever it runs (the points anywhere, the kept cells):
// |w_l| D_l, entry l's bound coefficient b_l, and B's n 2^-1073 times 2^SC.
inline double unrolled_weight(const Plan& plan, int l) { return std::fabs(plan.w[l]) * plan.unrolled.inflated[l]; }
inline double unrolled_bound(const Plan& plan, int l) {
  return plan.beta[l] + unrolled_weight(plan, l) * ((2.03 * plan.nn + 4.01) * unit);
}
inline double unrolled_roundings(const Plan& plan) {
  return std::ldexp(static_cast<double>(plan.nn), -1073 + plan.scale);
}

// The fast variant of a kernel shape with these settings, from its description
// (core::describe): kernel1 by its power, kernel2 where it calls no library function,
// the bounded (step) shapes by their edges.
std::optional<Variant> variant_of(const GridModel& model);

struct Box {
  double a_low, a_high, b_low, b_high;
};

// The fast plan, or nothing when the record or the points leave the bound's premises.
// box == nullptr plans for points anywhere: kernel1 then always runs masked and scaled.
std::optional<Plan> make_plan(const GridModel& model, const RecordView& record, int nn, const Box* box);

// ------------------------------ the AVX2 lanes ------------------------------------

// What one lane leaves: the fast g (times 2^SC), the bound sum S (times 2^SC), what B
// takes besides S and the plan's absolute part (times 2^SC: the terms left out and the
// unrolled sum's own roundings, plane/certified/fast_cells.hpp section 9), and the lane's flag:
// some term active or left out with a nonzero bound (masked kernel1), or some term near
// an edge (step).
struct Raw {
  double g = 0.0;
  double sum = 0.0;
  double extra = 0.0;
  bool flag = false;
};

inline constexpr int lanes = 8;

struct LaneState {
  __m256d f, sum, flag;
};

// K of four squared distances d2, as the fast side forms it (section 2). Sets flag in a
// lane where the masked kernel1 term is active or a step kernel's argument lies near an
// edge.
template <Variant V, bool Masked>
CERTIFIED_AVX2 CERTIFIED_AVX2_INLINE __m256d kernel_lanes(const Plan& plan, __m256d d2, __m256d& flag) {
  if constexpr (V == Variant::step3 || V == Variant::step4) {
    const __m256d abdif = _mm256_div_pd(_mm256_sqrt_pd(d2), _mm256_set1_pd(plan.bn));
    const __m256d width = _mm256_set1_pd(plan.width);
    const __m256d double_width = _mm256_set1_pd(plan.double_width);
    const __m256d margin = _mm256_mul_pd(abdif, _mm256_set1_pd(plan.edge_margin));
    const __m256d sign_bit = _mm256_set1_pd(-0.0);
    const __m256d near1 = _mm256_cmp_pd(_mm256_andnot_pd(sign_bit, _mm256_sub_pd(abdif, width)),
                                        margin, _CMP_NGT_UQ);
    const __m256d near2 = _mm256_cmp_pd(
        _mm256_andnot_pd(sign_bit, _mm256_sub_pd(abdif, double_width)), margin, _CMP_NGT_UQ);
    flag = _mm256_or_pd(flag, _mm256_or_pd(near1, near2));
    const __m256d one = _mm256_set1_pd(1.0);
    if constexpr (V == Variant::step3) {
      const __m256d inner = _mm256_and_pd(_mm256_cmp_pd(width, abdif, _CMP_GT_OQ), one);
      const __m256d outer = _mm256_and_pd(_mm256_cmp_pd(double_width, abdif, _CMP_GT_OQ), one);
      const __m256d c = _mm256_sub_pd(_mm256_add_pd(inner, inner), outer);
      return _mm256_mul_pd(c, _mm256_set1_pd(plan.height));
    } else {
      const __m256d ring = _mm256_and_pd(_mm256_cmp_pd(abdif, width, _CMP_GE_OQ),
                                         _mm256_cmp_pd(double_width, abdif, _CMP_GT_OQ));
      return _mm256_and_pd(ring, one);
    }
  } else if constexpr (V == Variant::rational) {
    const __m256d p = _mm256_mul_pd(_mm256_sqrt_pd(d2), _mm256_set1_pd(plan.q_factor));
    return _mm256_div_pd(_mm256_set1_pd(1.0), _mm256_add_pd(p, _mm256_set1_pd(1.0)));
  } else {
    __m256d q;
    if constexpr (V == Variant::root_half) {
      const __m256d t = _mm256_mul_pd(_mm256_sqrt_pd(d2), _mm256_set1_pd(plan.inverse_bn));
      q = _mm256_mul_pd(_mm256_sqrt_pd(t), _mm256_set1_pd(plan.inverse_alpha2));
    } else if constexpr (V == Variant::root_one) {
      q = _mm256_mul_pd(_mm256_sqrt_pd(d2), _mm256_set1_pd(plan.q_factor));
    } else {
      q = _mm256_mul_pd(d2, _mm256_set1_pd(plan.q_factor));
    }
    __m256d k = certified::scaled_exp(q, _mm256_set1_epi64x(1023 + (Masked ? scaled_exponent : 0)));
    if constexpr (Masked) {
      const __m256d active = _mm256_cmp_pd(q, _mm256_set1_pd(mask_limit), _CMP_NLT_UQ);
      k = _mm256_and_pd(active, k);
      flag = _mm256_or_pd(flag, active);
    }
    return k;
  }
}

// The variant and the masking of a plan as template arguments, for choosing the
// function compiled for them.
template <Variant V, bool Masked>
struct Instance {
  static constexpr Variant variant = V;
  static constexpr bool masked = Masked;
};

template <class Choose>
inline auto instance_for(const Plan& plan, Choose choose) {
  switch (plan.variant) {
    case Variant::root_half:
      return plan.masked ? choose(Instance<Variant::root_half, true>{})
                         : choose(Instance<Variant::root_half, false>{});
    case Variant::root_one:
      return plan.masked ? choose(Instance<Variant::root_one, true>{})
                         : choose(Instance<Variant::root_one, false>{});
    case Variant::square:
      return plan.masked ? choose(Instance<Variant::square, true>{})
                         : choose(Instance<Variant::square, false>{});
    case Variant::rational:
      break;
    case Variant::step3:
      return choose(Instance<Variant::step3, false>{});
    case Variant::step4:
      return choose(Instance<Variant::step4, false>{});
  }
  return choose(Instance<Variant::rational, false>{});
}

// The value and bound B of section 4 from a lane's sums (times 2^SC).
FastValue bounded(const Plan& plan, const Raw& raw, double bound_factor);

}  // namespace plane::fast
