#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/settings.hpp"

// The plain evaluation of a one-dimensional run, written line by line from the
// description of the three programs, with nothing reused: every sigma walks the record
// afresh, every log ratio calls sigma four times, every step size is a fresh pow or
// sqrt, every table lookup scans the cells. It is slow on purpose and serves only to
// check the fast run, byte for byte, on small experiments of each kind.
namespace reference {

enum class Kind { norm1d_kernel3_14, ex1_kernel1, ex2_change3 };

// The kind that the program of this name is written as here, if it is one of them.
std::optional<Kind> kind_of(std::string_view program);

struct Sizes {
  int iterations;
  double table_left;  // grid point i = i * spacing + left; the table serves [left, right)
  double table_right;
  double table_spacing;
  int table_cells;
  int chain_length;
  int trials;
  double graphsp;  // ex2-change3's plotting grid
  double graphleft;
  double graphright;
  std::vector<double> points;  // of the run report
};

// Runs the whole program of the kind in the current directory, printing on standard
// output, with the generator seeded by seed (one draw discarded).
void run(Kind kind, const core::Settings& settings, const Sizes& sizes, std::uint32_t seed);

}  // namespace reference
