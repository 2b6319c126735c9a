#include "plane/certified/certified_grid.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

#include "certified/avx2.hpp"
#include "plane/certified/fast_cells.hpp"
#include "plane/certified/fast_plan.hpp"

// ---------------------------------------------------------------------------------
// The grid files' values from the fast g (the bound B is derived in fast_plan.hpp).
//
// 5. From B to identical strings. All doubles in [lo, hi] print the same "%f" string
//    when the interval excludes 0 and holds no (k + 1/2) 10^-6 (A3 in fast_plan.hpp).
//    print_safe tests floor(m_lo - s + 1/2) == floor(m_hi + s + 1/2) with m = 10^6 x
//    and s = 2^-48 |m| + 2^-30: s exceeds 16 ulp(m) plus every rounding of forming lo, hi, m and the sums,
//    and any absolute error below 2^-1070 (step 4's unscaling). For sigma: sigma_E =
//    fl(exp(g_E) T) with T = pow(r C + 1, ggamma) exp(beta) formed as the plain
//    evaluation forms it, and s = fl(exp(g) T) with the same T, so with |g - g_E| <= B
//    < 1e-7 and |g| < 700, |sigma_E / s - 1| <= e^B (1 + E_g)(1 + u) / ((1 - E_g)(1 -
//    u)) - 1 <= 1.001 B + 2^-48 =: del, and the interval is [s (1 - del), s (1 + del)].
//    Otherwise the point is evaluated exactly, by the model's g; with the masked kernel1
//    that evaluation skips the library calls of terms with q_F < -747 (ZeroTerms), whose
//    k_E is +0 (section 2), and keeps their arithmetic 0.0 * w + o * val, so it stays
//    the same double.
//
// ---------------------------------------------------------------------------------

namespace plane {

namespace {

using namespace fast;

// One record entry for four points: d2 = sq(b - x1) + sq(a - x0) as the plain side forms
// it, K, then one step of each lane's recursion and of its bound sum.
template <Variant V, bool Masked>
CERTIFIED_AVX2 CERTIFIED_AVX2_INLINE void lane_term(const Plan& plan, int ii, __m256d a, __m256d b,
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

// The eight lanes' values, bound sums and flags, lanes 0 to 3 from s0 and 4 to 7 from s1.
CERTIFIED_AVX2 CERTIFIED_AVX2_INLINE void store_lanes(const LaneState& s0, const LaneState& s1, Raw* out) {
  alignas(32) double g[lanes], sum[lanes];
  _mm256_store_pd(g, s0.f);
  _mm256_store_pd(g + 4, s1.f);
  _mm256_store_pd(sum, s0.sum);
  _mm256_store_pd(sum + 4, s1.sum);
  const int flags = _mm256_movemask_pd(s0.flag) | (_mm256_movemask_pd(s1.flag) << 4);
  for (int l = 0; l < lanes; ++l) out[l] = Raw{.g = g[l], .sum = sum[l], .flag = ((flags >> l) & 1) != 0};
}

template <Variant V, bool Masked>
CERTIFIED_AVX2 void lane_batch(const Plan& plan, const double* a, const double* b, Raw* out) {
  const __m256d a0 = _mm256_loadu_pd(a), a1 = _mm256_loadu_pd(a + 4);
  const __m256d b0 = _mm256_loadu_pd(b), b1 = _mm256_loadu_pd(b + 4);
  LaneState s0{_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
  LaneState s1 = s0;
  for (int ii = 0; ii < plan.nn; ++ii) {
    lane_term<V, Masked>(plan, ii, a0, b0, s0);
    lane_term<V, Masked>(plan, ii, a1, b1, s1);
  }
  store_lanes(s0, s1, out);
}

// The same lanes with the zero terms of a step kernel left out (fast_cells.hpp, section
// 8): from the first marked entry on, a marked entry is a whole term and any other the
// step F' = fl(o F).
template <Variant V, bool Masked>
CERTIFIED_AVX2 void step_batch(const Plan& plan, const unsigned char* marked, int first, const double* a,
                               const double* b, Raw* out) {
  const __m256d a0 = _mm256_loadu_pd(a), a1 = _mm256_loadu_pd(a + 4);
  const __m256d b0 = _mm256_loadu_pd(b), b1 = _mm256_loadu_pd(b + 4);
  LaneState s0{_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
  LaneState s1 = s0;
  for (int ii = first; ii < plan.nn; ++ii) {
    if (marked[ii]) {
      lane_term<V, Masked>(plan, ii, a0, b0, s0);
      lane_term<V, Masked>(plan, ii, a1, b1, s1);
    } else {
      const __m256d o = _mm256_broadcast_sd(&plan.o[ii]);
      s0.f = _mm256_mul_pd(o, s0.f);
      s1.f = _mm256_mul_pd(o, s1.f);
    }
  }
  store_lanes(s0, s1, out);  // a step kernel's bound sums stay 0
}

// One entry of a cell for four points: d2 as the plain side forms it, K, then the
// unrolled sum's term and the bound sum's.
template <Variant V, bool Masked>
CERTIFIED_AVX2 CERTIFIED_AVX2_INLINE void cell_term(const Plan& plan, const Cells& cells, int e, __m256d a,
                                                    __m256d b, LaneState& st) {
  const __m256d db = _mm256_sub_pd(b, _mm256_broadcast_sd(&cells.x1[e]));
  const __m256d da = _mm256_sub_pd(a, _mm256_broadcast_sd(&cells.x0[e]));
  const __m256d d2 = _mm256_add_pd(_mm256_mul_pd(db, db), _mm256_mul_pd(da, da));
  const __m256d k = kernel_lanes<V, Masked>(plan, d2, st.flag);
  st.f = _mm256_fmadd_pd(k, _mm256_broadcast_sd(&cells.c[e]), st.f);
  st.sum = _mm256_fmadd_pd(k, _mm256_broadcast_sd(&cells.b[e]), st.sum);
}

// The unrolled sum (fast_plan.hpp, section 6) over the entries of the kept cells only
// (fast_cells.hpp, section 9), for eight points.
template <Variant V, bool Masked>
CERTIFIED_AVX2 void cell_batch(const Plan& plan, const Cells& cells, const std::vector<int>& kept,
                               const double* a, const double* b, Raw* out) {
  const __m256d a0 = _mm256_loadu_pd(a), a1 = _mm256_loadu_pd(a + 4);
  const __m256d b0 = _mm256_loadu_pd(b), b1 = _mm256_loadu_pd(b + 4);
  LaneState s0{_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
  LaneState s1 = s0;
  for (const int k : kept) {
    const Cells::Cell& cell = cells.cells[k];
    for (int e = cell.begin; e < cell.end; ++e) {
      cell_term<V, Masked>(plan, cells, e, a0, b0, s0);
      cell_term<V, Masked>(plan, cells, e, a1, b1, s1);
    }
  }
  store_lanes(s0, s1, out);
}

using BatchFunction = void (*)(const Plan&, const double*, const double*, Raw*);
using StepFunction = void (*)(const Plan&, const unsigned char*, int, const double*, const double*, Raw*);
using CellFunction = void (*)(const Plan&, const Cells&, const std::vector<int>&, const double*, const double*,
                              Raw*);

// A plan's lanes, its cells where it has them, and a thread's scratch for the batches.
class Batches {
 public:
  explicit Batches(const Plan& plan)
      : plan_(plan),
        cells_(make_cells(plan)),
        full_(instance_for(plan, [](auto i) -> BatchFunction {
          return lane_batch<decltype(i)::variant, decltype(i)::masked>;
        })),
        step_(instance_for(plan, [](auto i) -> StepFunction {
          return step_batch<decltype(i)::variant, decltype(i)::masked>;
        })),
        cell_(instance_for(plan, [](auto i) -> CellFunction {
          return cell_batch<decltype(i)::variant, decltype(i)::masked>;
        })) {}

  struct Scratch {
    std::vector<unsigned char> marked;
    std::vector<int> kept;
    std::vector<DistanceRange> ranges;
  };

  // The lanes of eight points, with the cells' terms left out where they may be; returns
  // the kernel terms formed per point.
  std::int64_t run(const double* a, const double* b, Raw* raw, Scratch& scratch) const;

 private:
  std::int64_t full(const double* a, const double* b, Raw* raw) const {
    full_(plan_, a, b, raw);
    return plan_.nn;
  }
  std::int64_t step_run(const Box& box, const double* a, const double* b, Raw* raw, Scratch& scratch) const;
  std::int64_t exponential_run(const Box& box, const double* a, const double* b, Raw* raw,
                               Scratch& scratch) const;

  const Plan& plan_;
  std::optional<Cells> cells_;
  BatchFunction full_;
  StepFunction step_;
  CellFunction cell_;
};

Box box_of(std::span<const double> a, std::span<const double> b) {
  const auto [a_low, a_high] = std::minmax_element(a.begin(), a.end());
  const auto [b_low, b_high] = std::minmax_element(b.begin(), b.end());
  return Box{*a_low, *a_high, *b_low, *b_high};
}

std::int64_t Batches::run(const double* a, const double* b, Raw* raw, Scratch& scratch) const {
  if (cells_) {
    const Box box = box_of({a, lanes}, {b, lanes});
    return cells_->exponential ? exponential_run(box, a, b, raw, scratch) : step_run(box, a, b, raw, scratch);
  }
  return full(a, b, raw);
}

std::int64_t Batches::step_run(const Box& box, const double* a, const double* b, Raw* raw,
                               Scratch& scratch) const {
  scratch.marked.assign(plan_.nn, 0);
  int first = plan_.nn;
  std::int64_t terms = 0;
  for (const Cells::Cell& cell : cells_->cells) {
    if (step_cell_is_zero(plan_, distance_range(box, cell.box, plan_.bn))) continue;
    for (int e = cell.begin; e < cell.end; ++e) scratch.marked[cells_->index[e]] = 1;
    first = std::min(first, cells_->index[cell.begin]);
    terms += cell.end - cell.begin;
  }
  step_(plan_, scratch.marked.data(), first, a, b, raw);
  return terms;
}

std::int64_t Batches::exponential_run(const Box& box, const double* a, const double* b, Raw* raw,
                                      Scratch& scratch) const {
  const Cells& cells = *cells_;
  // A quick look first (section 9): exponents within 30 of each other leave no cell out.
  const DistanceRange whole = distance_range(box, cells.bounds, plan_.bn);
  const double far_exponent = exponent_at(plan_, whole.high);
  if (far_exponent < 745.3 && far_exponent - exponent_at(plan_, whole.low) < 30.0) return full(a, b, raw);
  std::vector<DistanceRange>& ranges = scratch.ranges;
  ranges.resize(cells.cells.size());
  for (std::size_t k = 0; k < cells.cells.size(); ++k)
    ranges[k] = distance_range(box, cells.cells[k].box, plan_.bn);
  double smallest_sum = 0.0;
  for (std::size_t k = 0; k < cells.cells.size(); ++k)
    smallest_sum = std::max(smallest_sum, kernel_lower(plan_, ranges[k].high) *
                                              cells.cells[k].bound_sum);
  const double threshold = 0x1p-20 * smallest_sum / static_cast<double>(cells.cells.size());
  scratch.kept.clear();
  double left_out = 0.0;
  std::int64_t kept_terms = 0;
  for (std::size_t k = 0; k < cells.cells.size(); ++k) {
    const Cells::Cell& cell = cells.cells[k];
    const double k_up = kernel_upper(plan_, ranges[k].low);
    const double r = k_up == 0.0 ? 0.0 : k_up * cell.charge + 0x1p-1074;
    if (r <= threshold) {
      left_out += r;
    } else {
      scratch.kept.push_back(static_cast<int>(k));
      kept_terms += cell.end - cell.begin;
    }
  }
  if (4 * (plan_.nn - kept_terms) < plan_.nn) return full(a, b, raw);
  cell_(plan_, cells, scratch.kept, a, b, raw);
  const double extra = std::ldexp(left_out * (1.0 + 0x1p-30), plan_.scale) + cells.absolute;
  for (int l = 0; l < lanes; ++l) {
    raw[l].extra = extra;
    raw[l].flag = raw[l].flag || left_out > 0.0;
  }
  return kept_terms;
}

// ------------------------------ the decisions -------------------------------------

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

// The terms a falling-back point may skip: those of a masked kernel1 plan.
std::optional<ZeroTerms> zero_terms_of(const Plan& plan) {
  if (!plan.masked) return std::nullopt;
  switch (plan.variant) {
    case Variant::root_half:
      return ZeroTerms{.exponent = ZeroTerms::Exponent::root_half,
                       .inverse_bn = plan.inverse_bn,
                       .inverse_alpha2 = plan.inverse_alpha2};
    case Variant::root_one:
      return ZeroTerms{.exponent = ZeroTerms::Exponent::root_one, .q_factor = plan.q_factor};
    case Variant::square:
      return ZeroTerms{.exponent = ZeroTerms::Exponent::square, .q_factor = plan.q_factor};
    default:
      return std::nullopt;
  }
}

}  // namespace

bool print_safe(double lo, double hi) { return (lo > 0.0 || hi < 0.0) && same_rounding(lo, hi); }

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
  const Batches batches(*plan);
  Batches::Scratch scratch;
  std::array<double, lanes> pa{}, pb{};
  std::array<Raw, lanes> raw{};
  for (std::size_t start = 0; start < a.size(); start += lanes) {
    for (std::size_t l = 0; l < lanes; ++l) {
      const std::size_t p = std::min(start + l, a.size() - 1);
      pa[l] = a[p];
      pb[l] = b[p];
    }
    batches.run(pa.data(), pb.data(), raw.data(), scratch);
    for (std::size_t l = 0; l < lanes && start + l < a.size(); ++l)
      out[start + l] = settle(*plan, raw[l], 1.0);
  }
}

CertifiedGridCounts printable_grid_g(const GridModel& model, const RecordView& record, int nn,
                                     const GridPoints& axes, std::span<double> g, const PlainG& plain_g,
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
  if (options.evaluation == certified::Evaluation::certified && fast_path_available(model)) {
    const Box box = box_of(axes.first, axes.second);
    plan = make_plan(model, record, nn, &box);
  }
  if (!plan) {
#pragma omp parallel for schedule(dynamic, 16)
    for (std::int64_t p = 0; p < count; ++p)
      plain_g(std::span(&axes.first[p / nb], 1), std::span(&axes.second[p % nb], 1), nullptr, g.subspan(p, 1));
    counts.exact = count;
    return counts;
  }

  counts.vectorised = true;
  const std::optional<ZeroTerms> zero_terms = zero_terms_of(*plan);
  const ZeroTerms* zero = zero_terms ? &*zero_terms : nullptr;
  const Batches batches(*plan);
  const std::int64_t batch_count = (count + lanes - 1) / lanes;
  // The batch's points: all its lanes but in the last batch.
  const auto points_in = [count](std::int64_t batch) {
    return static_cast<int>(std::min<std::int64_t>(lanes, count - batch * lanes));
  };
  std::int64_t exact = 0, terms = 0;
#pragma omp parallel reduction(+ : exact, terms)
  {
    Batches::Scratch scratch;
#pragma omp for schedule(dynamic, 8)
    for (std::int64_t batch = 0; batch < batch_count; ++batch) {
      std::array<double, lanes> pa{}, pb{};
      for (int l = 0; l < lanes; ++l) {
        const std::int64_t p = std::min(batch * lanes + l, count - 1);
        pa[l] = axes.first[p / nb];
        pb[l] = axes.second[p % nb];
      }
      std::array<Raw, lanes> raw{};
      terms += batches.run(pa.data(), pb.data(), raw.data(), scratch) * points_in(batch);
      // The points the fast value leaves open, by the plain evaluation together.
      std::array<double, lanes> fa{}, fb{}, fg{};
      std::array<std::int64_t, lanes> at{};
      int open = 0;
      for (int l = 0; l < points_in(batch); ++l) {
        const std::int64_t p = batch * lanes + l;
        const std::optional<double> value =
            printable(model, pa[l], pb[l], settle(*plan, raw[l], options.bound_factor));
        if (value) {
          g[p] = *value;
        } else {
          fa[open] = pa[l];
          fb[open] = pb[l];
          at[open++] = p;
        }
      }
      if (open > 0) {
        plain_g(std::span(fa.data(), open), std::span(fb.data(), open), zero, std::span(fg.data(), open));
        for (int k = 0; k < open; ++k) g[at[k]] = fg[k];
        exact += open;
      }
    }
  }
  counts.exact = exact;
  counts.terms = terms;
  return counts;
}

}  // namespace plane
