#pragma once

#include <cstdint>

#include "core/settings.hpp"

namespace literal {

// What the literal evaluation needs to know of a planar experiment, in its own terms.
struct Experiment {
  enum class Kernel { kernel1, kernel2, kernel3, kernel4 };
  struct Table {
    int cells = 100;
    double spacing = 0.1;
    double origin = -5.0;
  };
  struct Grid {
    int graphsp = 15;
    int graphbottom = -30;
    int graphleft = -30;
    int graphtop = 30;
    int graphright = 30;
  };
  struct Sizes {
    int record_length = 10000;
    Table table{};
    Grid grid{};
    int chain_length = 100000;
    int trials = 10000;
  };

  core::Settings settings{};
  Kernel kernel = Kernel::kernel1;
  double eta_exponent = 0.5;
  bool grid_files = true;
  bool tabulated = true;
  bool library_uniforms = false;  // the C library's srand48/drand48
  bool workstation_clock = false;  // 1000000 ticks a second
  Sizes sizes{};
};

// The two-dimensional run evaluated literally, step by step as written: every g walks
// the record with eta formed by pow at every term, every sigma recomputes g, every
// logaccprob evaluates sigma four times, appsigma scans the cells, one thread, no
// tables, nothing kept between calls. It writes the same files into the current
// directory and the same console lines on standard output as the program would.
void run(const Experiment& experiment, std::uint32_t seed);

}  // namespace literal
