#include "twodim/certified_grid.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/avx2.hpp"
#include "core/kernels.hpp"
#include "core/numeric.hpp"
#include "core/rounding.hpp"

// ---------------------------------------------------------------------------------
// The bound B: derivation
//
// Notation. u = 2^-53; fl(.) is IEEE round to nearest. For +, -, *, /, sqrt and fma,
// fl(x op y) = (x op y)(1 + d) + h with |d| <= u, |h| <= 2^-1075, and h = 0 for + and -
// and whenever the result is normal. g_E is the plain evaluation's double, g_F the fast
// one. Every "1.01" or "1.001" below is slack for second-order terms and for forming
// the constant itself in double.
//
// Assumptions about this machine's C library (glibc 2.28 and later):
//  (A1) pow: documented worst-case error 0.54 ulp. We take a relative error
//       E_p = 2^-51 (about 3.7 times that).
//  (A2) exp: documented 0.511 ulp. We take E_g = 2^-51 relative, plus 2^-1074 absolute
//       for subnormal results; and exp(x) = +0 exactly for x <= -745.2 (there e^x is
//       below 0.47 * 2^-1074 and the subnormal path rounds once).
//  (A3) printf("%f") rounds the exact binary value correctly to six decimals.
// The processor: IEEE binary64 with AVX2 and FMA, round to nearest, no flush to zero.
//
// 1. The fast exp, 2^SC e^x for x in [-750, 0]: core::scaled_exp, whose derivation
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
//    roundings) <= (n + 10) 2u. For n <= 10^5 both are below 2.3e-11, and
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
// 5. From B to identical strings. All doubles in [lo, hi] print the same "%f" string
//    when the interval excludes 0 and holds no (k + 1/2) 10^-6 (A3). print_safe tests
//    floor(m_lo - s + 1/2) == floor(m_hi + s + 1/2) with m = 10^6 x and s = 2^-48 |m| +
//    2^-30: s exceeds 16 ulp(m) plus every rounding of forming lo, hi, m and the sums,
//    and any absolute error below 2^-1070 (step 4's unscaling). For sigma: sigma_E =
//    fl(exp(g_E) T) with T = pow(r C + 1, ggamma) exp(beta) formed as the plain
//    evaluation forms it, and s = fl(exp(g) T) with the same T, so with |g - g_E| <= B
//    < 1e-7 and |g| < 700, |sigma_E / s - 1| <= e^B (1 + E_g)(1 + u) / ((1 - E_g)(1 -
//    u)) - 1 <= 1.001 B + 2^-48 =: del, and the interval is [s (1 - del), s (1 + del)].
//    Otherwise the point is evaluated exactly; with the masked kernel1 that evaluation
//    skips the library calls of terms with q_F < -747, whose k_E is +0 (as above), and
//    keeps their arithmetic 0.0 * w + o * val, so it stays the same double.
//
// 6. Single points anywhere (FastPoints, for accept tests). The recursion is unrolled:
//    in real arithmetic on the doubles w, o and any kernel values k it gives G(k) =
//    sum_l k_l w_l P_l with P_l = prod_{j=l+1}^{n-1} o_j <= D_l. The plan forms P_l by
//    products from the top (n - 1 - l roundings) and c_l = fl(w_l P_l), so c_l = w_l P_l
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

namespace twodim {

namespace {

using namespace core::rounding;  // unit u, E_p, E_g, E_m, the mask and the scaling
constexpr double gamma = 2.0001 * unit;

enum class Variant { root_half, root_one, square, rational, step3, step4 };

bool step_variant(Variant v) { return v == Variant::step3 || v == Variant::step4; }

// Everything the fast side reads, formed once per record.
struct Plan {
  Variant variant = Variant::root_one;
  bool masked = false;
  int scale = 0;             // SC: the fast side computes 2^SC k_F
  double q_factor = 0.0;     // root_one, square: fl(-1/(bn^alpha1 alpha2)); rational: fl(alpha1/bn)
  double inverse_bn = 0.0;   // root_half: fl(1/bn)
  double inverse_alpha2 = 0.0;  // root_half: fl(-1/alpha2)
  double bn = 1.0;
  double width = 0.0;
  double double_width = 0.0;
  double height = 0.0;
  double edge_margin = 0.0;  // step kernels: twice the relative distance of the two abdifs
  double absolute = 0.0;     // the absolute part of B, times 2^SC
  int nn = 0;
  std::vector<double> x0, x1, w, o, beta;
};

enum class Shape { kernel1, kernel2, kernel3, kernel4, other };

Shape shape_of(core::Kernel kernel) {
  if (kernel == core::kernel1) return Shape::kernel1;
  if (kernel == core::kernel2) return Shape::kernel2;
  if (kernel == core::kernel3) return Shape::kernel3;
  if (kernel == core::kernel4) return Shape::kernel4;
  return Shape::other;
}

std::optional<Variant> variant_of(const GridModel& model) {
  const core::Settings& s = model.settings;
  if (!(s.bn > 0.0) || !std::isfinite(s.bn)) return std::nullopt;
  switch (shape_of(model.kernel)) {
    case Shape::kernel1:
      if (!(s.alpha2 > 0.0) || !std::isfinite(s.alpha2)) return std::nullopt;
      if (s.alpha1 == 0.5) return Variant::root_half;
      if (s.alpha1 == 1.0) return Variant::root_one;
      if (s.alpha1 == 2.0) return Variant::square;
      return std::nullopt;
    case Shape::kernel2:
      if (s.alpha2 != 1.0 || !(s.alpha1 >= 0.0) || !std::isfinite(s.alpha1)) return std::nullopt;
      return Variant::rational;
    case Shape::kernel3:
    case Shape::kernel4:
      if (!std::isfinite(s.width) || !std::isfinite(s.height)) return std::nullopt;
      return model.kernel == core::kernel3 ? Variant::step3 : Variant::step4;
    case Shape::other:
      break;
  }
  return std::nullopt;
}

struct Box {
  double a_low, a_high, b_low, b_high;
};

// The fast plan, or nothing when the record or the points leave the bound's premises.
// box == nullptr plans for points anywhere: kernel1 then always runs masked and scaled.
std::optional<Plan> make_plan(const GridModel& model, const RecordView& record, int nn,
                              const Box* box) {
  const std::optional<Variant> variant = variant_of(model);
  if (!variant || nn < 0 || nn > 100000 || nn > record.tables->size() ||
      nn > static_cast<int>(record.first.size()) || nn > static_cast<int>(record.second.size()))
    return std::nullopt;
  const core::Settings& s = model.settings;
  const core::StepTables& tables = *record.tables;

  Plan plan;
  plan.variant = *variant;
  plan.nn = nn;
  plan.bn = s.bn;
  plan.width = s.width;
  plan.double_width = s.width + s.width;
  plan.height = s.height;
  plan.x0.assign(record.first.begin(), record.first.begin() + nn);
  plan.x1.assign(record.second.begin(), record.second.begin() + nn);
  plan.w.resize(nn);
  plan.o.resize(nn);
  double wmax = 0.0;
  for (int ii = 0; ii < nn; ++ii) {
    plan.w[ii] = tables.weight(ii);
    plan.o[ii] = tables.one_minus_eta(ii);
    if (!(plan.o[ii] >= 0.0 && plan.o[ii] <= 1.0) || !std::isfinite(plan.w[ii])) return std::nullopt;
    wmax = std::max(wmax, std::fabs(plan.w[ii]));
  }
  double rho = 0.0;  // step kernels: the terms of a covered point are the plain ones
  if (step_variant(plan.variant)) {
    plan.edge_margin = 2.0 * 1.01 * (pow_error + 3.0 * unit);
  } else if (plan.variant == Variant::rational) {
    plan.q_factor = s.alpha1 / s.bn;
    const double phi_exact = 1.01 * (pow_error + 2.0 * unit);
    const double phi_fast = 1.01 * 3.0 * unit;
    rho = 1.02 * (phi_exact + phi_fast + 4.0 * unit);
  } else {
    double phi_fast = 1.01 * 4.0 * unit;
    if (plan.variant == Variant::root_half) {
      plan.inverse_bn = 1.0 / s.bn;
      plan.inverse_alpha2 = -1.0 / s.alpha2;
      phi_fast = 1.01 * 4.5 * unit;
    } else if (plan.variant == Variant::root_one) {
      plan.q_factor = -1.0 / (s.bn * s.alpha2);
    } else {
      plan.q_factor = -1.0 / (s.bn * s.bn * s.alpha2);
    }
    const double phi_exact = 1.01 * (s.alpha1 + 1.0) * (pow_error + unit);
    double pmax = std::numeric_limits<double>::infinity();
    if (box != nullptr) {
      double dmax = 0.0;
      for (int ii = 0; ii < nn; ++ii) {
        const double da =
            std::max(std::fabs(box->a_low - plan.x0[ii]), std::fabs(box->a_high - plan.x0[ii]));
        const double db =
            std::max(std::fabs(box->b_low - plan.x1[ii]), std::fabs(box->b_high - plan.x1[ii]));
        dmax = std::max(dmax, std::sqrt(da * da + db * db));
      }
      dmax *= 1.001;
      if (!std::isfinite(dmax)) return std::nullopt;
      pmax = 1.001 * std::pow(dmax / s.bn, s.alpha1) / s.alpha2;
      if (!std::isfinite(pmax)) return std::nullopt;
    }
    if (!(pmax < 700.0)) {
      plan.masked = true;
      plan.scale = scaled_exponent;
      pmax = 747.75;
    }
    const double x = pmax * (phi_exact + phi_fast);
    rho = 1.01 * (std::expm1(x) * (1.0 + exp_error) + exp_error + fast_exp_error) /
          (1.0 - fast_exp_error);
  }

  plan.beta.resize(nn);
  double tail = 1.0;  // D_l
  for (int l = nn - 1; l >= 0; --l) {
    plan.beta[l] = std::fabs(plan.w[l]) * tail * ((1.0 + gamma) * rho + 2.0 * gamma * (nn - l));
    tail *= plan.o[l] * (1.0 + gamma);
  }
  const double absolute_units = 1.01 * 1.01 * nn * ((1.0 + gamma) * 1.01 * wmax + 2.0002);
  const double units = std::ceil(8.0 * absolute_units) + 1.0;
  plan.absolute = std::ldexp(units, -1074 + plan.scale);
  return plan;
}

// ------------------------------ the AVX2 lanes ------------------------------------


// What one lane leaves: the fast g (times 2^SC), the bound sum S (times 2^SC) and the
// lane's flag: some term active (masked kernel1) or some term near an edge (step).
struct Raw {
  double g = 0.0;
  double sum = 0.0;
  bool flag = false;
};

constexpr int lanes = 8;

struct LaneState {
  __m256d f, sum, flag;
};

// K of four squared distances d2, as the fast side forms it (section 2). Sets flag in a
// lane where the masked kernel1 term is active or a step kernel's argument lies near an
// edge.
template <Variant V, bool Masked>
CORE_AVX2 CORE_AVX2_INLINE __m256d kernel_lanes(const Plan& plan, __m256d d2, __m256d& flag) {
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
    __m256d k = core::scaled_exp(q, _mm256_set1_epi64x(1023 + (Masked ? scaled_exponent : 0)));
    if constexpr (Masked) {
      const __m256d active = _mm256_cmp_pd(q, _mm256_set1_pd(mask_limit), _CMP_NLT_UQ);
      k = _mm256_and_pd(active, k);
      flag = _mm256_or_pd(flag, active);
    }
    return k;
  }
}

// One record entry for four points: d2 = sq(b - x1) + sq(a - x0) as the plain side forms
// it, K, then one step of each lane's recursion and of its bound sum.
template <Variant V, bool Masked>
CORE_AVX2 CORE_AVX2_INLINE void lane_term(const Plan& plan, int ii, __m256d a, __m256d b,
                                          LaneState& st) {
  const __m256d db = _mm256_sub_pd(b, _mm256_broadcast_sd(&plan.x1[ii]));
  const __m256d da = _mm256_sub_pd(a, _mm256_broadcast_sd(&plan.x0[ii]));
  const __m256d d2 = _mm256_add_pd(_mm256_mul_pd(db, db), _mm256_mul_pd(da, da));
  const __m256d w = _mm256_broadcast_sd(&plan.w[ii]);
  const __m256d o = _mm256_broadcast_sd(&plan.o[ii]);
  const __m256d k = kernel_lanes<V, Masked>(plan, d2, st.flag);
  if constexpr (V == Variant::step3 || V == Variant::step4) {
    st.f = _mm256_add_pd(_mm256_mul_pd(k, w), _mm256_mul_pd(o, st.f));
  } else {
    st.f = _mm256_fmadd_pd(k, w, _mm256_mul_pd(o, st.f));
    st.sum = _mm256_fmadd_pd(k, _mm256_broadcast_sd(&plan.beta[ii]), st.sum);
  }
}

template <Variant V, bool Masked>
CORE_AVX2 void lane_batch(const Plan& plan, const double* a, const double* b, Raw* out) {
  const __m256d a0 = _mm256_loadu_pd(a), a1 = _mm256_loadu_pd(a + 4);
  const __m256d b0 = _mm256_loadu_pd(b), b1 = _mm256_loadu_pd(b + 4);
  LaneState s0{_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
  LaneState s1 = s0;
  for (int ii = 0; ii < plan.nn; ++ii) {
    lane_term<V, Masked>(plan, ii, a0, b0, s0);
    lane_term<V, Masked>(plan, ii, a1, b1, s1);
  }
  alignas(32) double g[lanes], sum[lanes];
  _mm256_store_pd(g, s0.f);
  _mm256_store_pd(g + 4, s1.f);
  _mm256_store_pd(sum, s0.sum);
  _mm256_store_pd(sum + 4, s1.sum);
  const int flags = _mm256_movemask_pd(s0.flag) | (_mm256_movemask_pd(s1.flag) << 4);
  for (int l = 0; l < lanes; ++l) out[l] = Raw{g[l], sum[l], ((flags >> l) & 1) != 0};
}

// The variant and the masking of a plan as template arguments, for choosing the
// function compiled for them.
template <Variant V, bool Masked>
struct Instance {
  static constexpr Variant variant = V;
  static constexpr bool masked = Masked;
};

template <class Choose>
auto instance_for(const Plan& plan, Choose choose) {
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

using BatchFunction = void (*)(const Plan&, const double*, const double*, Raw*);

BatchFunction batch_function(const Plan& plan) {
  return instance_for(plan, [](auto i) -> BatchFunction {
    return lane_batch<decltype(i)::variant, decltype(i)::masked>;
  });
}

// ------------------------------ single points -------------------------------------

}  // namespace

// A plan for points anywhere, with the record laid out for four entries per vector:
// entries nn to count - 1 repeat entry nn - 1 with c = b = 0, so they add nothing and
// flag nothing new.
struct FastPoints::PointPlan {
  Plan plan;
  int count = 0;
  std::vector<double> x0, x1, c, b;
};

namespace {

template <Variant V, bool Masked>
CORE_AVX2 CORE_AVX2_INLINE void point_term(const FastPoints::PointPlan& p, int l, __m256d a,
                                           __m256d b, LaneState& st) {
  const __m256d db = _mm256_sub_pd(b, _mm256_loadu_pd(&p.x1[l]));
  const __m256d da = _mm256_sub_pd(a, _mm256_loadu_pd(&p.x0[l]));
  const __m256d d2 = _mm256_add_pd(_mm256_mul_pd(db, db), _mm256_mul_pd(da, da));
  const __m256d k = kernel_lanes<V, Masked>(p.plan, d2, st.flag);
  st.f = _mm256_fmadd_pd(k, _mm256_loadu_pd(&p.c[l]), st.f);
  st.sum = _mm256_fmadd_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), k), _mm256_loadu_pd(&p.b[l]), st.sum);
}

// The terms first to end - 1 (multiples of lanes) of the sum at (a, b).
template <Variant V, bool Masked>
CORE_AVX2 Raw point_sum(const FastPoints::PointPlan& p, double a, double b, int first, int end) {
  const __m256d va = _mm256_set1_pd(a);
  const __m256d vb = _mm256_set1_pd(b);
  LaneState s0{_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
  LaneState s1 = s0;
  for (int l = first; l < end; l += lanes) {
    point_term<V, Masked>(p, l, va, vb, s0);
    point_term<V, Masked>(p, l + 4, va, vb, s1);
  }
  alignas(32) double g[4], sum[4];
  _mm256_store_pd(g, _mm256_add_pd(s0.f, s1.f));
  _mm256_store_pd(sum, _mm256_add_pd(s0.sum, s1.sum));
  const int flags = _mm256_movemask_pd(_mm256_or_pd(s0.flag, s1.flag));
  return Raw{(g[0] + g[1]) + (g[2] + g[3]), (sum[0] + sum[1]) + (sum[2] + sum[3]), flags != 0};
}

using PointFunction = Raw (*)(const FastPoints::PointPlan&, double, double, int, int);

PointFunction point_function(const Plan& plan) {
  return instance_for(plan, [](auto i) -> PointFunction {
    return point_sum<decltype(i)::variant, decltype(i)::masked>;
  });
}

// ------------------------------ the decisions -------------------------------------

// The value and bound B of section 4 from a lane's sums (times 2^SC).
FastValue bounded(const Plan& plan, const Raw& raw, double bound_factor) {
  FastValue v;
  const double scaled_bound = raw.sum * (1.0 + 0x1p-30) * bound_factor + plan.absolute;
  if (!std::isfinite(raw.g) || !std::isfinite(scaled_bound)) return v;
  v.sign = raw.g > scaled_bound ? 1 : (raw.g < -scaled_bound ? -1 : 0);
  v.g = std::ldexp(raw.g, -plan.scale);
  v.bound = std::ldexp(scaled_bound, -plan.scale);
  v.status = FastStatus::bounded;
  return v;
}

FastValue settle(const Plan& plan, const Raw& raw, double bound_factor) {
  FastValue v;
  if (step_variant(plan.variant)) {
    if (!raw.flag && std::isfinite(raw.g)) {
      v.g = raw.g;
      v.status = FastStatus::equal;
    }
    return v;
  }
  if (plan.masked && !raw.flag) {
    v.g = 0.0;
    v.status = FastStatus::inactive;
    return v;
  }
  return bounded(plan, raw, bound_factor);
}

// No rounding boundary of "%f" in [lo, hi] (section 5).
bool same_rounding(double lo, double hi) {
  if (!(lo <= hi) || !(std::fabs(lo) < 1e6) || !(std::fabs(hi) < 1e6)) return false;
  const double m_lo = lo * 1e6;
  const double m_hi = hi * 1e6;
  const double s_lo = 0x1p-48 * std::fabs(m_lo) + 0x1p-30;
  const double s_hi = 0x1p-48 * std::fabs(m_hi) + 0x1p-30;
  return std::floor(m_lo - s_lo + 0.5) == std::floor(m_hi + s_hi + 0.5);
}

// The value to print at (a, b) from the fast result, when it is certain to print as
// the plain one does (g and sigma alike).
std::optional<double> printable(const GridModel& model, double a, double b, const FastValue& v) {
  switch (v.status) {
    case FastStatus::inactive:
    case FastStatus::equal:
      return v.g;
    case FastStatus::uncovered:
      return std::nullopt;
    case FastStatus::bounded:
      break;
  }
  if (v.sign == 0 || !(v.bound < 1e-7) || !(std::fabs(v.g) < 700.0)) return std::nullopt;
  if (!same_rounding(v.g - v.bound, v.g + v.bound)) return std::nullopt;
  const double s = sigma_from_g(model.settings, model.beta, v.g, a, b);
  if (!(s > 0x1p-1000)) return std::nullopt;
  const double del = 1.001 * v.bound + 0x1p-48;
  if (!print_safe(s * (1.0 - del), s * (1.0 + del))) return std::nullopt;
  return v.g;
}

// ------------------------------ the plain evaluation ------------------------------

// The fast side's exponent q_F of a masked kernel1 term, formed as the lanes form it.
double fast_exponent(const Plan& plan, double d2) {
  switch (plan.variant) {
    case Variant::root_half:
      return std::sqrt(std::sqrt(d2) * plan.inverse_bn) * plan.inverse_alpha2;
    case Variant::root_one:
      return std::sqrt(d2) * plan.q_factor;
    default:
      return d2 * plan.q_factor;
  }
}

template <core::Kernel K>
double plain_g(const core::Settings& s, const RecordView& record, int nn, double a, double b,
               const Plan* masked_plan) {
  return core::recursion(*record.tables, nn, [&](int ii) {
    const double d2 = core::sq(b - record.second[ii]) + core::sq(a - record.first[ii]);
    if (masked_plan != nullptr && fast_exponent(*masked_plan, d2) < mask_limit) return 0.0;
    const double abdif = std::pow(d2, 0.5);
    return K(s, abdif / s.bn);
  });
}

double plain_g(const GridModel& model, const RecordView& record, int nn, double a, double b,
               const Plan* masked_plan) {
  const core::Settings& s = model.settings;
  switch (shape_of(model.kernel)) {
    case Shape::kernel1:
      return plain_g<core::kernel1>(s, record, nn, a, b, masked_plan);
    case Shape::kernel2:
      return plain_g<core::kernel2>(s, record, nn, a, b, nullptr);
    case Shape::kernel3:
      return plain_g<core::kernel3>(s, record, nn, a, b, nullptr);
    case Shape::kernel4:
      return plain_g<core::kernel4>(s, record, nn, a, b, nullptr);
    case Shape::other:
      break;
  }
  throw std::invalid_argument("grid values: a kernel other than the four shapes");
}

Box box_of(std::span<const double> a, std::span<const double> b) {
  const auto [a_low, a_high] = std::minmax_element(a.begin(), a.end());
  const auto [b_low, b_high] = std::minmax_element(b.begin(), b.end());
  return Box{*a_low, *a_high, *b_low, *b_high};
}

}  // namespace

double exact_grid_g(const GridModel& model, const RecordView& record, int nn, double a, double b) {
  return plain_g(model, record, nn, a, b, nullptr);
}

FastPoints::FastPoints(const GridModel& model, const RecordView& record, int nn,
                       double bound_factor)
    : bound_factor_(bound_factor) {
  if (!fast_path_available(model)) return;
  std::optional<Plan> plan = make_plan(model, record, nn, nullptr);
  if (!plan || nn == 0) return;
  auto point = std::make_shared<PointPlan>();
  point->count = (nn + lanes - 1) / lanes * lanes;
  point->x0.assign(point->count, plan->x0[nn - 1]);
  point->x1.assign(point->count, plan->x1[nn - 1]);
  point->c.assign(point->count, 0.0);
  point->b.assign(point->count, 0.0);
  const double extra = (2.03 * nn + 4.01) * unit;
  double product = 1.0;  // P_l
  double tail = 1.0;     // D_l
  for (int l = nn - 1; l >= 0; --l) {
    point->x0[l] = plan->x0[l];
    point->x1[l] = plan->x1[l];
    point->c[l] = plan->w[l] * product;
    point->b[l] = plan->beta[l] + std::fabs(plan->w[l]) * tail * extra;
    product *= plan->o[l];
    tail *= plan->o[l] * (1.0 + gamma);
  }
  plan->absolute += std::ldexp(static_cast<double>(nn), -1073 + plan->scale);
  point->plan = std::move(*plan);
  plan_ = std::move(point);
}

FastValue FastPoints::at(double a, double b, int parts) const {
  if (!plan_) return FastValue{};
  const Plan& plan = plan_->plan;
  const PointFunction sum = point_function(plan);
  Raw raw;
  if (parts <= 1) {
    raw = sum(*plan_, a, b, 0, plan_->count);
  } else {
    // Parts of whole lane groups, summed in part order: the bound holds for any order.
    std::array<Raw, max_parts> part{};
    parts = std::min(parts, max_parts);
    const int groups = plan_->count / lanes;
#pragma omp parallel for num_threads(parts) schedule(static, 1)
    for (int k = 0; k < parts; ++k)
      part[k] = sum(*plan_, a, b, groups * k / parts * lanes, groups * (k + 1) / parts * lanes);
    for (int k = 0; k < parts; ++k) {
      raw.g += part[k].g;
      raw.sum += part[k].sum;
      raw.flag = raw.flag || part[k].flag;
    }
  }
  if (plan.masked && !raw.flag) return FastValue{.status = FastStatus::inactive};
  if (step_variant(plan.variant) && raw.flag) return FastValue{};
  return bounded(plan, raw, bound_factor_);
}

bool print_safe(double lo, double hi) { return (lo > 0.0 || hi < 0.0) && same_rounding(lo, hi); }

bool fast_path_available(const GridModel& model) {
  return core::cpu_has_avx2() && variant_of(model).has_value();
}

void fast_grid_values(const GridModel& model, const RecordView& record, int nn,
                      std::span<const double> a, std::span<const double> b,
                      std::span<FastValue> out) {
  if (a.size() != b.size() || out.size() != a.size())
    throw std::invalid_argument("fast_grid_values: sizes differ");
  if (a.empty()) return;
  const std::optional<Plan> plan = fast_path_available(model)
                                       ? [&] {
                                           const Box box = box_of(a, b);
                                           return make_plan(model, record, nn, &box);
                                         }()
                                       : std::nullopt;
  if (!plan) {
    std::fill(out.begin(), out.end(), FastValue{});
    return;
  }
  const BatchFunction run = batch_function(*plan);
  std::array<double, lanes> pa{}, pb{};
  std::array<Raw, lanes> raw{};
  for (std::size_t start = 0; start < a.size(); start += lanes) {
    for (std::size_t l = 0; l < lanes; ++l) {
      const std::size_t p = std::min(start + l, a.size() - 1);
      pa[l] = a[p];
      pb[l] = b[p];
    }
    run(*plan, pa.data(), pb.data(), raw.data());
    for (std::size_t l = 0; l < lanes && start + l < a.size(); ++l)
      out[start + l] = settle(*plan, raw[l], 1.0);
  }
}

CertifiedGridCounts printable_grid_g(const GridModel& model, const RecordView& record, int nn,
                                     const GridPoints& axes, std::span<double> g,
                                     const CertifiedGridOptions& options) {
  const std::int64_t na = static_cast<std::int64_t>(axes.first.size());
  const std::int64_t nb = static_cast<std::int64_t>(axes.second.size());
  const std::int64_t count = na * nb;
  if (static_cast<std::int64_t>(g.size()) != count)
    throw std::invalid_argument("printable_grid_g: one value per grid point");
  CertifiedGridCounts counts;
  counts.points = count;
  if (count == 0) return counts;

  std::optional<Plan> plan;
  if (options.evaluation == core::Evaluation::certified && fast_path_available(model)) {
    const Box box = box_of(axes.first, axes.second);
    plan = make_plan(model, record, nn, &box);
  }
  if (!plan) {
#pragma omp parallel for schedule(dynamic, 16)
    for (std::int64_t p = 0; p < count; ++p)
      g[p] = plain_g(model, record, nn, axes.first[p / nb], axes.second[p % nb], nullptr);
    counts.exact = count;
    return counts;
  }

  counts.vectorised = true;
  const Plan* masked_plan = plan->masked ? &*plan : nullptr;
  const BatchFunction run = batch_function(*plan);
  const std::int64_t batches = (count + lanes - 1) / lanes;
  std::int64_t exact = 0;
#pragma omp parallel for schedule(dynamic, 8) reduction(+ : exact)
  for (std::int64_t batch = 0; batch < batches; ++batch) {
    std::array<double, lanes> pa{}, pb{};
    for (int l = 0; l < lanes; ++l) {
      const std::int64_t p = std::min(batch * lanes + l, count - 1);
      pa[l] = axes.first[p / nb];
      pb[l] = axes.second[p % nb];
    }
    std::array<Raw, lanes> raw{};
    run(*plan, pa.data(), pb.data(), raw.data());
    for (int l = 0; l < lanes && batch * lanes + l < count; ++l) {
      const std::int64_t p = batch * lanes + l;
      const std::optional<double> value =
          printable(model, pa[l], pb[l], settle(*plan, raw[l], options.bound_factor));
      if (value) {
        g[p] = *value;
      } else {
        g[p] = plain_g(model, record, nn, pa[l], pb[l], masked_plan);
        ++exact;
      }
    }
  }
  counts.exact = exact;
  return counts;
}

}  // namespace twodim
