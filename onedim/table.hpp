#pragma once

#include <algorithm>
#include <cmath>

namespace onedim {

// The grid of the scale table: point i = i * spacing + left, the product first. Cell i
// is [point i, point i + 1), both bounds from that expression; [left, right) is the
// range the table serves, right being point cells (checked for each program's grid).
struct TableGrid {
  double left;
  double right;
  double spacing;
  int cells;

  double point(int i) const { return i * spacing + left; }

  // The cell that the scan ii = 0, 1, ... finds first with point ii <= xx < point ii + 1,
  // or -1 when there is none. The points increase strictly (a rounded product is
  // monotone in i and consecutive products lie many ulps apart), so the cells adjoin
  // without gap or overlap and at most one holds xx. The quotient guesses the cell; the
  // two corrections compare with the very bounds the scan compares with, so at every
  // boundary the cell is the scan's.
  int cell(double xx) const {
    if (!(point(0) <= xx && xx < point(cells))) return -1;
    int ii = static_cast<int>(std::floor((xx - left) / spacing));
    ii = std::clamp(ii, 0, cells - 1);
    while (ii > 0 && point(ii) > xx) --ii;
    while (ii < cells - 1 && point(ii + 1) <= xx) ++ii;
    return ii;
  }
};

}  // namespace onedim
