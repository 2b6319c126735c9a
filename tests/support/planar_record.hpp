#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/rand48.hpp"
#include "core/recursion.hpp"

namespace test_support {

// An adaptation record shaped like a planar program's: the states of a random-walk
// chain on the standard bivariate normal with a fixed proposal scale, and the signs the
// adaptation run gives (+1 after an acceptance, otherwise +1 when the rejected ratio
// exceeded log 0.234). Stands in for a real run where only the record's shape matters.
struct PlanarRecord {
  std::vector<double> first, second;
  std::vector<int> addsign;
};

inline PlanarRecord synthetic_planar_record(int size, std::uint32_t seed, double scale) {
  core::Rand48 gen;
  gen.srand48(seed);
  PlanarRecord record;
  double x0 = 0.0, x1 = 0.0;
  for (int n = 0; n < size; ++n) {
    const double y0 = core::normal(gen) * scale + x0;
    const double y1 = core::normal(gen) * scale + x1;
    const double ratio = (x0 * x0 + x1 * x1 - y0 * y0 - y1 * y1) / 2.0;
    const double logu = std::log(gen.drand48());
    int sign = ratio > std::log(0.234) ? 1 : -1;
    if (ratio > logu) {
      x0 = y0;
      x1 = y1;
      sign = 1;
    }
    record.first.push_back(x0);
    record.second.push_back(x1);
    record.addsign.push_back(sign);
  }
  return record;
}

// The step tables of a record with eta(ii) = 1 / pow(ii + 5, exponent).
inline core::StepTables planar_tables(const PlanarRecord& record, double exponent, double bn) {
  const int size = static_cast<int>(record.addsign.size());
  core::StepTables tables(size, [exponent](int ii) { return 1 / std::pow(ii + 5, exponent); }, bn);
  for (int ii = 0; ii < size; ++ii) tables.set_sign(ii, record.addsign[ii]);
  return tables;
}

// The grid files' axis: k / graphsp for k = low * graphsp to high * graphsp - 2, then high.
inline std::vector<double> grid_axis(int low, int high, int graphsp) {
  std::vector<double> axis;
  for (int k = low * graphsp; k < high * graphsp - 1; ++k) axis.push_back(static_cast<double>(k) / graphsp);
  axis.push_back(high);
  return axis;
}

}  // namespace test_support
