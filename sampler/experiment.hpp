#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "certified/decision.hpp"
#include "core/recursion.hpp"
#include "core/settings.hpp"
#include "sampler/targets.hpp"

// An experiment as data: everything a program fixes besides its model (the dimension,
// the target, the kernel, the tail factor of the scale and the step sizes of g, which are
// types and functions chosen when the program is built). One form for the line and the
// plane; the fields are in the order a program assigns them.
namespace sampler {

// The grid of a scale table, on each axis: point i = i * spacing + origin, the product
// first. Cell i is [point i, point i + 1), both bounds from that expression; the table
// serves [point 0, point cells).
struct TableGrid {
  double origin = 0.0;
  double spacing = 0.0;
  int cells = 0;

  double point(int i) const { return i * spacing + origin; }

  // The cell that the scan ii = 0, 1, ... finds first with point ii <= xx < point ii + 1,
  // or -1 when there is none (outside, or NaN). The points increase strictly (a rounded
  // product is monotone in i and consecutive products lie many ulps apart), so the cells
  // adjoin without gap or overlap and at most one holds xx. The quotient guesses the
  // cell; the two corrections compare with the very bounds the scan compares with, so at
  // every boundary the cell is the scan's.
  int cell(double xx) const {
    if (!(point(0) <= xx && xx < point(cells))) return -1;
    int ii = static_cast<int>(std::floor((xx - origin) / spacing));
    ii = std::clamp(ii, 0, cells - 1);
    while (ii > 0 && point(ii) > xx) --ii;
    while (ii < cells - 1 && point(ii + 1) <= xx) ++ii;
    return ii;
  }
};

// The window of the curve files computed afresh from the whole record, in whole units,
// with graphsp points per unit: the first coordinate from graphleft to graphright, the
// second (in the plane) from graphbottom to graphtop.
struct Window {
  int graphsp = 15;
  int graphleft = -30;
  int graphright = 30;
  int graphbottom = -30;
  int graphtop = 30;
};

// Where the curve files gvals and sigvals come from.
enum class Curves {
  table,          // the table's entries (the line)
  plotting_grid,  // g(iterations, .) and sigma afresh at every point of the window's grid
  none,           // no curve files
};

// Whether the adaptation trajectory is written to xvals after the curve files.
enum class Trajectory { written, not_written };

// The scale that the production chains and the local acceptance estimate sample with.
enum class SamplingScale {
  tabulated,  // appsigma: the table inside its range, the live scale outside
  live,       // sigma(iterations - 1, .) itself, walking the record at every point
};

// The local acceptance estimate a(X) of the run report.
enum class Estimate {
  // Mean of min(1, exp(ratio)) over the trial moves; no uniform decides. A NaN ratio is
  // a move the chain never makes and counts as probability 0.
  mean_probability,
  // The fraction of trial moves accepted against a uniform draw, as the chain decides.
  acceptance_count,
};

// The progress line printed every 100 adaptation iterations.
enum class ProgressLine {
  // The line only: "n=%d,  X=%f,  Y=%f, K=%f,G=%f,sigma=%f, beta=%f,  accept=%d\n": the
  // state, the proposal, K at the state itself (not a distance, not divided by bn), g and
  // sigma at the state with the updated beta, beta and the acceptance.
  model_values,
  // The state, the proposal, beta and the acceptance; no model value is computed for it.
  state_only,
};

// How often "generating Markov Chain ...\n" opens a production chain.
enum class ChainHeader {
  once,
  twice_after_first,  // once before the first chain, twice in a row before every later one
};

// The counts that size a run.
struct Sizes {
  int iterations = 10000;     // adaptation iterations, one record entry each
  int chains = 5;             // production chains, written to xlist1, xlist2, ...
  int chain_length = 100000;  // states per production chain, the start included
  int trials = 10000;         // trial moves per local acceptance estimate
  // The most memory the run may need, in GiB: a run whose estimate (sampler/memory.hpp)
  // is larger is refused before anything is allocated.
  int memory_gib = 2;
};

// The uniforms one production chain draws: one for each coordinate of its start, then
// for each of its chain_length - 1 proposals two per coordinate (a normal deviate) and
// one for the accept test, whatever the test decides.
template <int D>
std::uint64_t chain_draws(const Sizes& sizes) {
  return D + static_cast<std::uint64_t>(sizes.chain_length - 1) * (2 * D + 1);
}

// The settings of the two covariance scales (docs/variants-and-targets.md has the
// updates). covariance: the proposal N(x, s_d^2 (Sigma_n + epsilon I)) once the past holds
// more than `start` states, N(x, s_d^2 (1 + epsilon) I) before. covariance_robust: the step
// sizes eta_n = min(1, step (n + 1)^-exponent) of its factor, exponent in (1/2, 1] so
// that they decrease and their squares sum; step is the dimension unless changed.
struct CovarianceSettings {
  double epsilon = 1e-6;
  int start = 100;
  double robust_step = 1.0;
  double robust_exponent = 2.0 / 3.0;
};

// One experiment on a space of D coordinates.
template <int D>
struct Experiment {
  using Point = std::array<double, D>;

  core::Settings settings{};
  // e in eta(nn) = 1 / pow(nn + 5, e), the step sizes of g; the beta step keeps 0.5.
  double eta_exponent = 0.5;
  Sizes sizes{};
  TableGrid table{};
  Curves curves = Curves::plotting_grid;
  Window window{};
  Trajectory trajectory = Trajectory::written;
  SamplingScale sampling = SamplingScale::tabulated;
  Estimate estimate = Estimate::acceptance_count;
  ProgressLine progress_line = ProgressLine::state_only;
  ChainHeader chain_header = ChainHeader::once;
  std::vector<Point> report_points{};  // where the report gives a(X), in this order
  // The scale every phase proposes with. Only the learned scale reads g; the others
  // sample with their formula at every point (no table, no walk of the record).
  core::ScaleVariant scale{};
  CovarianceSettings covariance{.robust_step = static_cast<double>(D)};
  // The target every phase samples: the model's own (targets::Defined), or another whose
  // log density takes the place of the model's; everything else stays as defined.
  targets::Target<D> target{};
};

// Whether the run builds the scale table: to sample with it, or to write it as curves.
template <int D>
bool has_table(const Experiment<D>& e) {
  return e.sampling == SamplingScale::tabulated || e.curves == Curves::table;
}

// The experiment e with the scale variant: a scale other than the learned one reads no
// g, so it builds no table (its grid stays, unused) and writes no curve files (a g of
// zeros), and its chains and estimates take the scale at every point; a fixed scale has
// no adaptation run, hence no trajectory.
template <int D>
Experiment<D> with_scale(Experiment<D> e, const core::ScaleVariant& scale) {
  e.scale = scale;
  if (scale.kind == core::ScaleKind::learned) return e;
  e.curves = Curves::none;
  e.sampling = SamplingScale::live;
  if (scale.kind == core::ScaleKind::fixed) e.trajectory = Trajectory::not_written;
  return e;
}

// Whether the scale proposes with a learned factor (the two covariance scales) in place of
// a scale times a normal deviate per coordinate.
inline bool has_factor(const core::ScaleVariant& scale) {
  return scale.kind == core::ScaleKind::covariance || scale.kind == core::ScaleKind::covariance_robust;
}

// How a run evaluates what it only prints or compares.
struct Options {
  // certified: grid values and accept tests from the fast path where it provably gives
  // the plain evaluation's strings and decisions; exact: the plain evaluation everywhere.
  certified::Evaluation evaluation = certified::Evaluation::certified;
  // For tests only: multiplies every certified bound (>= 1; +inf makes every value and
  // decision fall back to the plain evaluation). The results stay the same.
  double bound_factor = 1.0;
};

// Accept tests whose proposal needs the live scale, on the certified path: how many the
// fast value settled and how many needed the plain g.
struct DecisionCounts {
  std::int64_t fast = 0;
  std::int64_t exact = 0;

  DecisionCounts& operator+=(const DecisionCounts& other) {
    fast += other.fast;
    exact += other.exact;
    return *this;
  }
};

// The processor seconds of a run's phases, as the report prints them.
struct PhaseTimes {
  double adaptation = 0.0;  // the adaptation run
  double tabulation = 0.0;  // the scale table alone; 0 without one
  // From the start of the tabulation (when it is timed with the curves) to the end of
  // the curve files; 0 without curve files.
  double curves = 0.0;
  std::vector<double> chains;  // one per production chain
  double local_acceptance = 0.0;
};

// The values of the curve files gvals and sigvals, at the points of the model's curve
// axes in file order.
struct CurveValues {
  std::vector<double> g;
  std::vector<double> sigma;
};

// What a run report states beside the experiment: the acceptances of the last chain, the
// final beta, the estimates at the report points, in order, and the phases' seconds.
struct ReportValues {
  int last_accepted = 0;
  double beta = 0.0;
  std::vector<double> estimates;
  PhaseTimes times;
};

// The step of beta in adaptation iteration n, 1 / pow(n + 5, 0.5), whatever the exponent
// of g's step sizes.
inline double beta_step(int n) { return core::power_step(n, 0.5); }

// The acceptance rate the adaptation steers beta towards: beta moves by
// (1 - target) * step after an accepted move and by -target * step after a rejected one.
inline constexpr double target_acceptance = 0.234;
inline constexpr double accepted_share = 0.766;  // 1 - target_acceptance, as a literal

// The ordinal word of chain k (0-based) in the report: "first" to "fifth", then "6th", ...
inline std::string ordinal(int k) {
  static const char* const words[] = {"first", "second", "third", "fourth", "fifth"};
  return k < 5 ? words[k] : std::to_string(k + 1) + "th";
}

}  // namespace sampler
