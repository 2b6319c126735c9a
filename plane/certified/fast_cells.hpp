#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "plane/certified/fast_plan.hpp"

// The record bucketed by position, so that a batch of grid points visits only the terms
// that can matter to it (plane/certified/certified_grid.cpp). Built beside a plan (fast_plan.hpp),
// whose notation and assumptions (A1) to (A3) this continues.
//
// ---------------------------------------------------------------------------------
// 7. Distances from a batch to a cell. The record states are put into cells (16 x 16
//    over their bounding box); each cell keeps the bounding box of its own states. For
//    the box of a batch's points and a cell's box, m_a and M_a are the smallest and the
//    largest |a - x0| between them (m_a = 0 where the ranges overlap), m_b and M_b the
//    same for b, and
//      d_lo = sqrt(m_a^2 + m_b^2) (1 - 2^-40) / bn,   d_hi = sqrt(M_a^2 + M_b^2) (1 + 2^-40) / bn,
//    all formed in double. Every distance over bn that the plain side forms for a point
//    of the batch and a state of the cell, and the real sqrt(d2) / bn of its d2, lies in
//    [d_lo, d_hi]: its d2 = fl(fl(db^2) +
//    fl(da^2)) with db = fl(b - x1), da = fl(a - x0) is the true squared distance times
//    (1 + e), |e| <= 5u; pow(d2, .5) and the division by bn add E_p + u relatively
//    (A1); forming m, M, the squares, the sum, the root and the quotient adds at most 8u;
//    all of it is below 2^-48, far inside the factors 1 -+ 2^-40.
//
// 8. Step kernels: terms that are exactly zero. The plain kernel value at abdif_E is
//    exactly +0 or -0 where abdif_E >= outer (both shapes; kernel3 gives (0 - 0) *
//    height), and for kernel4 also where abdif_E < inner. So every term of a cell is zero
//    on the plain side when d_lo >= outer, or (kernel4) d_hi < inner. Such a step is
//      V' = fl(fl(0 w) + fl(o V)) = fl(fl(+-0) + fl(o V)) = fl(o V)
//    unless fl(o V) is -0 while fl(0 w) is +0. We show V is never -0, given every
//    o_l > 1/2 (checked when the cells are made; no cells otherwise): V starts at +0; a
//    sum is -0 only as (-0) + (-0) (an exact cancellation gives +0 in round to
//    nearest); and fl(o V) is -0 only for V = -0, since |o V| > |V| / 2 >= 2^-1075 for
//    V != 0 rounds to a nonzero double. So a zero term is the step F' = fl(o F) on the
//    fast side, the same double as the plain step; and before the first term that is
//    not zero both sides stay +0 (o * +0 = +0), so that stretch needs no step at all.
//    The other terms are formed as before (section 4's step kernels, with their edge
//    margin), so a covered point still has g_F = g_E.
//
// 9. Exponential kernels (kernel1): terms bounded together. In the unrolled form
//    (section 6) the terms may be summed in any order, so a batch may leave a set L of
//    whole cells out of the fast sum: the fast side forms sum_{l not in L} k_F,l c_l
//    and S over those terms, so each left-out term counts as k_F,l = 0, with |k_E,l -
//    0| = k_E,l. By sections 3 and 6 such a term then adds to the error at most
//      |w_l| P_l k_E,l (the term itself)  +  |w_l| D_l k_E,l 2 gamma (n - l)  (the
//      plain side's roundings charged to it)   <=   1.01 |w_l| D_l k_E,l,
//    as 2 gamma n < 2.3e-11 for n <= 10^5. Over a cell, k_E,l <= K_up with
//      P_lo = fl(pow(d_lo, alpha1) / alpha2) (1 - 2^-30),
//      K_up = 0 when P_lo >= 745.3, else fl(fl(exp(-P_lo)) (1 + 2^-30)) + 2^-1072:
//    the real exponent Q of every term of the cell is <= -d_lo^alpha1 / alpha2, the plain
//    q_E = Q (1 + f_E) with |f_E| <= Phi_E < 2^-45 (section 2), so q_E <= -P_lo; then
//    k_E = exp(q_E) <= e^{q_E} (1 + E_g) + 2^-1074 (A2), while fl(exp(-P_lo)) >=
//    e^{-P_lo} (1 - E_g) where it is normal and >= e^{-P_lo} - 2^-1074 where it is
//    subnormal, and the product rounds within u relative or 2^-1075 absolute: 2^-1072
//    covers the absolute parts. Where q_E <= -745.3, k_E = +0 exactly (A2). So the left-out
//    terms add at most
//      R = fl(sum_{cells in L, K_up > 0} (fl(K_up Z) + 2^-1074)) (1 + 2^-30),
//      Z = fl(sum_{l in cell} fl(1.01 |w_l| D_l)):
//    each sum of nonnegative terms is within (count) u < 2^-35 of its exact value, and
//    a product within u relative or, where it is subnormal or underflows, 2^-1075
//    absolute (so a cell whose K_up is not 0 never counts as 0). B is
//    section 6's B for the terms kept (its A_abs unchanged: the plain side still rounds
//    n steps) plus R (times 2^SC when scaled). A point claims inactive (g_E = +0) only
//    when R = 0 as well, i.e. every left-out cell has K_up = 0 and each of its terms is
//    +0 exactly.
//    Which cells are left out does not enter the bound's validity, only how often it
//    settles the print. A batch leaves out the cells with K_up = 0, and those whose
//    share of R is at most 2^-20 / (cells) of the smallest bound sum S that any lane of
//    the batch can have (the largest over cells of fl(exp(-P_hi)) / 2 times the cell's
//    sum of b_l, P_hi from d_hi, exp(-P_hi) < 2^-1000 counted as 0). B then grows by at
//    most 2^-20 of itself (and a few 2^-1074), and forming those terms in the unrolled
//    sum after all would shrink it by no more, so a point it leaves unsettled falls back
//    at once. Where the cells left out hold under a quarter of the terms, the batch runs
//    the recursion lanes (sections 3 and 4) as before, and so it does, without looking,
//    where the exponents over the record's bounding box (for alpha1 <= 1 and unmasked:
//    over the whole record, the exponents at any point differ by at most its diameter's)
//    lie within 30 of each other and none reaches the zero of exp, as no cell can then
//    be left out (it asks a spread of about 46 between a cell and the nearest).
// ---------------------------------------------------------------------------------

namespace plane::fast {

struct Cells {
  struct Cell {
    Box box;           // of the cell's own states
    int begin = 0;     // its entries begin .. end - 1, in index order
    int end = 0;
    double charge = 0.0;     // Z of section 9 (exponential kernels)
    double bound_sum = 0.0;  // sum of b_l over the cell (exponential kernels)
  };
  bool exponential = false;  // section 9's cells; otherwise section 8's (step kernels)
  Box bounds{};              // of every state
  std::vector<Cell> cells;
  std::vector<int> index;          // record index of each entry
  std::vector<double> x0, x1;      // the entry's state
  std::vector<double> c, b;        // exponential kernels: c_l and b_l of section 6
  double absolute = 0.0;           // the unrolled sum's own subnormal roundings, times 2^SC
};

// The cells of a grid plan, or nothing where sections 8 and 9 do not apply or could leave
// no term out: kernel2, some o_l <= 1/2 (step kernels), coefficients not normal or a
// record too small for its exponents to spread (kernel1), a state not finite.
std::optional<Cells> make_cells(const Plan& plan);

// The distances over bn of section 7 between two boxes.
struct DistanceRange {
  double low, high;
};
DistanceRange distance_range(const Box& points, const Box& cell, double bn);

// Section 8: every plain term of the cell is exactly zero for every point of the box.
bool step_cell_is_zero(const Plan& plan, const DistanceRange& d);

// The real exponent's magnitude (d / bn)^alpha1 / alpha2 at a distance d over bn.
double exponent_at(const Plan& plan, double d);

// Section 9: K_up over the range, and the heuristic lower bound on K_F.
double kernel_upper(const Plan& plan, double d_low);
double kernel_lower(const Plan& plan, double d_high);

}  // namespace plane::fast
