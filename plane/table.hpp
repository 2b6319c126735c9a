#pragma once

#include <optional>
#include <vector>

#include "sampler/experiment.hpp"

namespace plane {

// The tables appg and appsig on the square of cells x cells cells. Cell (i, j) covers
// [corner(i), corner(i + 1)) x [corner(j), corner(j + 1)), with corner(k) computed as
// k * spacing + origin exactly as the tabulation forms its points, and holds the values
// at its lower-left corner (row i: first coordinate, column j: second).
class ScaleTable {
 public:
  explicit ScaleTable(const sampler::TableGrid& grid);

  int cells() const { return cells_; }
  double corner(int k) const { return corners_[k]; }

  double& appg(int i, int j) { return appg_[index(i, j)]; }
  double& appsig(int i, int j) { return appsig_[index(i, j)]; }
  double appg(int i, int j) const { return appg_[index(i, j)]; }
  double appsig(int i, int j) const { return appsig_[index(i, j)]; }

  // The k with corner(k) <= xx < corner(k + 1), or -1 when there is none (below the
  // first corner, at or above the last, or NaN). The same cell as a scan of every cell.
  int cell_of(double xx) const;

  // appsig of the cell holding the point, or nothing outside the square.
  std::optional<double> appsigma(double xx1, double xx2) const {
    const int i = cell_of(xx1);
    const int j = cell_of(xx2);
    if (i < 0 || j < 0) return std::nullopt;
    return appsig(i, j);
  }

 private:
  std::size_t index(int i, int j) const { return static_cast<std::size_t>(i) * cells_ + j; }

  int cells_;
  double origin_;
  double spacing_;
  std::vector<double> corners_;  // cells + 1 bounds
  std::vector<double> appg_;
  std::vector<double> appsig_;
};

}  // namespace plane
