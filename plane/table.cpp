#include "plane/table.hpp"

#include <algorithm>

namespace plane {

ScaleTable::ScaleTable(const sampler::TableGrid& size)
    : cells_(size.cells),
      origin_(size.origin),
      spacing_(size.spacing),
      corners_(static_cast<std::size_t>(size.cells) + 1),
      appg_(static_cast<std::size_t>(size.cells) * size.cells),
      appsig_(static_cast<std::size_t>(size.cells) * size.cells) {
  for (int k = 0; k <= cells_; ++k) corners_[k] = k * spacing_ + origin_;
}

int ScaleTable::cell_of(double xx) const {
  if (!(xx >= corners_.front() && xx < corners_.back())) return -1;
  // A guess from the arithmetic, then moved until the computed corners hold xx. The
  // corners increase strictly, so exactly one cell does.
  int k = std::clamp(static_cast<int>((xx - origin_) / spacing_), 0, cells_ - 1);
  while (xx < corners_[k]) --k;
  while (xx >= corners_[k + 1]) ++k;
  return k;
}

}  // namespace plane
