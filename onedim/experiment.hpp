#pragma once

#include <vector>

#include "core/settings.hpp"
#include "onedim/table.hpp"

namespace onedim {

// The progress line printed every 100 adaptation iterations.
enum class ProgressLine {
  // "n=%d,  X=%f,  Y=%f, K=%f,G=%f,sigma=%f, beta=%f,  accept=%d\n": the state, the
  // proposal, K at the state itself (not a distance, not divided by bn), g and sigma
  // at the state with the updated beta, beta and the acceptance.
  model_values,
  // "n=%d,  X=%f,  Y=%f,  beta=%f,  accept=%d\n": no model value is computed for it.
  state_only,
};

// Where the curve files gvals and sigvals come from.
enum class Curves {
  // The table entries, the last one written twice, followed by the trajectory file
  // xvals. The second phase time covers the tabulation, gvals and sigvals but its
  // closing: "compute g and sigma".
  table,
  // g and sigma computed afresh with every record entry on the plotting grid, each file
  // ending with its plot command; no xvals. The tabulation is not timed, and the second
  // phase time covers gvals and sigvals whole: "plot g and sigma".
  plotting_grid,
};

// The scale that the production chains and the local acceptance estimate sample with.
enum class SamplingScale {
  tabulated,  // appsigma: the table inside its range, sigma outside
  live,       // sigma itself, walking the record at every point
};

// The local acceptance estimate a(X) of the run report.
enum class Estimate {
  // Mean of min(1, exp(ratio)) over the trial moves; no uniform decides. A NaN ratio
  // is a move the chain never makes and counts as probability 0.
  mean_probability,
  // The fraction of trial moves accepted against a uniform draw, as the chain decides.
  acceptance_count,
};

// How often "generating Markov Chain ...\n" opens a production chain.
enum class ChainHeader {
  once,
  twice_after_first,  // once before chain 1, twice in a row before chains 2 to 5
};

// The plotting grid of Curves::plotting_grid: the integers i from graphleft * graphsp
// (truncated) while i < graphright * graphsp, each at i / graphsp, then graphright.
struct PlottingGrid {
  double graphsp = 0.0;
  double graphleft = 0.0;
  double graphright = 0.0;
};

// The sizes that define an experiment together with its settings.
struct Sizes {
  int iterations = 0;    // adaptation iterations, one record entry each
  TableGrid table{};     // the grid of appg and appsig
  int chain_length = 0;  // states per production chain, the start included
  int trials = 0;        // trial moves per local acceptance estimate
};

// One one-dimensional experiment: everything but the model, which is a type (see
// model.hpp) given to run() with it.
struct Experiment {
  core::Settings settings;
  Sizes sizes;
  ProgressLine progress_line = ProgressLine::model_values;
  Curves curves = Curves::table;
  PlottingGrid plotting_grid{};
  SamplingScale sampling = SamplingScale::tabulated;
  ChainHeader chain_header = ChainHeader::once;
  Estimate estimate = Estimate::mean_probability;
  std::vector<double> report_points;  // where the report gives a(X), in this order
};

// Five production chains, written to xlist1 to xlist5.
inline constexpr int chain_count = 5;

}  // namespace onedim
