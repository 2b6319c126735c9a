#pragma once

#include "core/clock.hpp"
#include "core/kernels.hpp"
#include "core/settings.hpp"

namespace twodim {

// The smoothing kernel of g, one of the shapes of core/kernels.hpp. Bound when the
// program is built: the run's inner loops call the shape itself.
using KernelShape = core::KernelShape;

constexpr core::Kernel kernel_function(KernelShape shape) { return core::describe(shape).function; }

// Whether the run writes the grid files gvals and sigvals.
enum class GridFiles { written, not_written };

// Where the production chains and the local acceptance estimate take their scale from:
// the 100 x 100 table (with the live scale outside its square), or the live scale at
// every call, in which case nothing is tabulated and the report has no tabulation line.
enum class Scale { tabulated, live };

// Which generator every uniform comes from: the system's own (core::Rand48) or the
// C library's srand48/drand48 (core::LibraryRand48).
enum class Uniforms { own, library };

// Which processor clock the phase times are read from: 1000 or 1000000 ticks a second.
enum class Clock { desktop, workstation };

// The square of the scale table: cells x cells cells whose corners are
// index * spacing + origin on both axes.
struct TableSize {
  int cells = 100;
  double spacing = 0.1;
  double origin = -5.0;
};

// The window of the grid files, in whole units, with graphsp points per unit.
struct GridWindow {
  int graphsp = 15;
  int graphbottom = -30;
  int graphleft = -30;
  int graphtop = 30;
  int graphright = 30;
};

// The sizes that define an experiment. Every program keeps these; tests shrink them to
// build small experiments of the same kind.
struct Sizes {
  int record_length = 10000;  // adaptation iterations, one record entry each
  TableSize table{};          // the tabulated scale
  GridWindow grid{};          // the grid files
  int chain_length = 100000;  // states per production chain, the start included
  int trials = 10000;         // trial moves per local acceptance estimate
};

// One two-dimensional experiment, fixed when its program is built. A structural type,
// so that a program passes its definition as a template argument and the kernel and
// the generator compile into the inner loops.
struct Experiment {
  core::Settings settings{};
  KernelShape kernel = KernelShape::kernel1;
  double eta_exponent = 0.5;  // e in eta(nn) = 1 / pow(nn + 5, e); the beta step keeps 0.5
  GridFiles grid_files = GridFiles::written;
  Scale scale = Scale::tabulated;
  Uniforms uniforms = Uniforms::own;
  Clock clock = Clock::desktop;
  Sizes sizes{};
};

constexpr const core::ProcessorClock& processor_clock(Clock clock) {
  return clock == Clock::desktop ? core::desktop_clock : core::workstation_clock;
}

// The number of lines of the run report "out": seven estimates and one line per phase time.
constexpr int report_lines(Scale scale) { return scale == Scale::tabulated ? 16 : 15; }

}  // namespace twodim
