/*
 * Sorts a plan's record states into a 16 by 16 grid and bounds what a whole cell can add to a
 * batch of points. make_cells lays the entries out cell by cell, or returns nothing where leaving
 * cells out is not covered by the bound or not worthwhile. For a batch's box and a cell's box,
 * distance_range gives an interval of distances already divided by bn. Its ends feed
 * step_cell_is_zero for step kernels, kernel_upper and kernel_lower for exponential ones.
 */
#include "plane/certified/fast_cells.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace plane::fast {

namespace {

constexpr int cells_per_axis = 16;

}  // namespace

std::optional<Cells> make_cells(const Plan& plan) {
  const int nn = plan.nn;
  if (nn == 0 || plan.variant == Variant::rational) return std::nullopt;
  Cells cells;
  cells.exponential = !step_variant(plan.variant);
  if (cells.exponential) {
    if (!plan.unrolled.coefficients_normal) return std::nullopt;
  } else {
    // With o = 0.6 the smallest subnormal 2^-1074 rounds back to itself, but with o = 0.5 the tie
    // goes to zero, and a zero step could then lose the sign argument of section 8.
    for (int l = 0; l < nn; ++l)
      if (!(plan.o[l] > 0.5)) return std::nullopt;
  }
  double a_low = std::numeric_limits<double>::infinity(), a_high = -a_low;
  double b_low = a_low, b_high = -a_low;
  for (int l = 0; l < nn; ++l) {
    if (!std::isfinite(plan.x0[l]) || !std::isfinite(plan.x1[l])) return std::nullopt;
    a_low = std::min(a_low, plan.x0[l]);
    a_high = std::max(a_high, plan.x0[l]);
    b_low = std::min(b_low, plan.x1[l]);
    b_high = std::max(b_high, plan.x1[l]);
  }
  cells.bounds = {a_low, a_high, b_low, b_high};
  if (cells.exponential && !plan.masked && plan.alpha1 <= 1.0) {
    // Section 9's spread: for alpha1 <= 1, (d + D)^alpha1 <= d^alpha1 + D^alpha1, so over
    // a record of diameter D the exponents at any point differ by at most
    // (D / bn)^alpha1 / alpha2, and unmasked none reaches the zero of exp.
    const double diameter = std::hypot(a_high - a_low, b_high - b_low) * (1.0 + 0x1p-40) / plan.bn;
    // exponent_at expects a distance over bn, hence the division above. With alpha1 = 0.5 and
    // alpha2 = 1, a diameter of 400 gives 20 and no cells, while 1600 gives 40 and goes on.
    if (exponent_at(plan, diameter) < 30.0) return std::nullopt;
  }
  // The cell of a state: which of cells_per_axis equal parts of each range it falls in.
  const double a_side = (a_high - a_low) / cells_per_axis, b_side = (b_high - b_low) / cells_per_axis;
  // A range of zero width puts every state in part 0 instead of dividing by zero. The state at the
  // upper end gives 16 and is clamped to part 15.
  const auto part = [](double x, double low, double side) {
    if (!(side > 0.0)) return 0;
    return std::clamp(static_cast<int>((x - low) / side), 0, cells_per_axis - 1);
  };
  // Counts sit one slot up, so that the running sum turns count[k] into the start of cell k and
  // count[k + 1] into its end: sizes 2, 0, 3 become 0, 2, 2, 5.
  std::vector<int> cell_of(nn), count(cells_per_axis * cells_per_axis + 1, 0);
  for (int l = 0; l < nn; ++l) {
    cell_of[l] = part(plan.x0[l], a_low, a_side) * cells_per_axis + part(plan.x1[l], b_low, b_side);
    ++count[cell_of[l] + 1];
  }
  for (std::size_t k = 1; k < count.size(); ++k) count[k] += count[k - 1];
  // The fill advances a copy, because count is still needed for the cell limits below.
  std::vector<int> next(count.begin(), count.end() - 1);
  cells.index.resize(nn);
  for (int l = 0; l < nn; ++l) cells.index[next[cell_of[l]]++] = l;  // ascending within a cell

  cells.x0.resize(nn);
  cells.x1.resize(nn);
  if (cells.exponential) {
    cells.c.resize(nn);
    cells.b.resize(nn);
  }
  for (int k = 0; k + 1 < static_cast<int>(count.size()); ++k) {
    // Empty cells are dropped, so a position in cells.cells is not a grid number and no box keeps
    // its infinite starting values.
    if (count[k] == count[k + 1]) continue;
    Cells::Cell cell{.box = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()},
                     .begin = count[k],
                     .end = count[k + 1]};
    for (int e = cell.begin; e < cell.end; ++e) {
      const int l = cells.index[e];
      cells.x0[e] = plan.x0[l];
      cells.x1[e] = plan.x1[l];
      cell.box = {std::min(cell.box.a_low, plan.x0[l]), std::max(cell.box.a_high, plan.x0[l]),
                  std::min(cell.box.b_low, plan.x1[l]), std::max(cell.box.b_high, plan.x1[l])};
      if (cells.exponential) {
        cells.c[e] = plan.unrolled.coefficient[l];
        cells.b[e] = unrolled_bound(plan, l);
        cell.charge += 1.01 * unrolled_weight(plan, l);
        cell.bound_sum += cells.b[e];
      }
    }
    cells.cells.push_back(cell);
  }
  cells.absolute = unrolled_roundings(plan);
  return cells;
}

// For a in [0, 1] against [3, 5] the smallest gap is 2 and the largest 5; overlapping ranges have
// gap 0.
DistanceRange distance_range(const Box& points, const Box& cell, double bn) {
  const double m_a = std::max({0.0, points.a_low - cell.a_high, cell.a_low - points.a_high});
  const double m_b = std::max({0.0, points.b_low - cell.b_high, cell.b_low - points.b_high});
  const double big_a = std::max(std::fabs(points.a_high - cell.a_low), std::fabs(cell.a_high - points.a_low));
  const double big_b = std::max(std::fabs(points.b_high - cell.b_low), std::fabs(cell.b_high - points.b_low));
  return {std::sqrt(m_a * m_a + m_b * m_b) * (1.0 - 0x1p-40) / bn,
          std::sqrt(big_a * big_a + big_b * big_b) * (1.0 + 0x1p-40) / bn};
}

// Inside the inner edge kernel3 equals height, not zero, so only kernel4 may use the high end.
bool step_cell_is_zero(const Plan& plan, const DistanceRange& d) {
  if (d.low >= plan.double_width) return true;
  return plan.variant == Variant::step4 && d.high < plan.width;
}

double exponent_at(const Plan& plan, double d) { return std::pow(d, plan.alpha1) / plan.alpha2; }

// Not scaled by 2^SC. A result of 0 means that every term is exactly +0; the added 2^-1072 keeps
// any other result positive even if exp underflows.
double kernel_upper(const Plan& plan, double d_low) {
  const double p_low = exponent_at(plan, d_low) * (1.0 - 0x1p-30);
  if (p_low >= 745.3) return 0.0;
  return std::exp(-p_low) * (1.0 + 0x1p-30) + 0x1p-1072;
}

double kernel_lower(const Plan& plan, double d_high) {
  const double k = std::exp(-exponent_at(plan, d_high));
  return k < 0x1p-1000 ? 0.0 : k / 2.0;
}

}  // namespace plane::fast
