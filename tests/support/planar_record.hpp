#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/kernels.hpp"
#include "core/rand48.hpp"
#include "core/recursion.hpp"
#include "plane/certified/certified_grid.hpp"
#include "plane/model.hpp"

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

// The planar programs' kernels with their settings, and kernel3 with the planar
// height and width.
struct PlanarExperiment {
  std::string name;
  core::Kernel kernel;
  core::Settings settings;
  double eta_exponent;
};

inline void PrintTo(const PlanarExperiment& e, std::ostream* os) { *os << e.name; }

inline std::vector<PlanarExperiment> planar_experiments() {
  return {
      {"ex4_c3_kernel1_root", core::kernel1,
       {.alpha1 = 0.5, .alpha2 = 1, .bn = 1, .beta = 0, .C = 0.1, .ggamma = 2, .height = 0.5, .width = 0.5}, 0.5},
      {"ex4_c1_kernel1", core::kernel1,
       {.alpha1 = 1, .alpha2 = 1, .bn = 1, .beta = 0, .C = 1, .ggamma = 2, .height = 0.5, .width = 0.5}, 0.5},
      {"ex4_run4_kernel1_square", core::kernel1,
       {.alpha1 = 2, .alpha2 = 1, .bn = 1, .beta = 0, .C = 0.1, .ggamma = 2, .height = 0.5, .width = 0.5}, 0.5},
      {"ex4_kernel2_c2", core::kernel2,
       {.alpha1 = 1, .alpha2 = 1, .bn = 1, .beta = 0, .C = 0.1, .ggamma = 1, .height = 0.5, .width = 0.5}, 0.5},
      {"ex4_kernel2_c3", core::kernel2,
       {.alpha1 = 1, .alpha2 = 1, .bn = 10, .beta = 0, .C = 0.1, .ggamma = 2, .height = 0.5, .width = 0.5}, 0.8},
      {"ex4_kernel4_2", core::kernel4,
       {.alpha1 = 1, .alpha2 = 1, .bn = 1, .beta = 0, .C = 0.01, .ggamma = 2, .height = 0.5, .width = 5}, 0.8},
      {"kernel3_planar_settings", core::kernel3,
       {.alpha1 = 1, .alpha2 = 1, .bn = 1, .beta = 0, .C = 0.1, .ggamma = 2, .height = 0.5, .width = 0.5}, 0.5},
  };
}

// The model of a planar experiment with a record in it, the kernel chosen at run time:
// its own g, the plain evaluation that a falling-back grid point takes, and the record as
// the fast paths read it. The model's step tables are those of planar_tables.
class PlanarModel {
 public:
  PlanarModel(const PlanarExperiment& e, const PlanarRecord& record) {
    switch (*core::shape_of_function(e.kernel)) {
      case core::KernelShape::kernel1:
        build<core::kernel1>(e, record);
        break;
      case core::KernelShape::kernel2:
        build<core::kernel2>(e, record);
        break;
      case core::KernelShape::kernel3:
        build<core::kernel3>(e, record);
        break;
      case core::KernelShape::kernel4:
        build<core::kernel4>(e, record);
        break;
    }
  }

  double g(int nn, double a, double b) const {
    double value = 0.0;
    g_(nn, std::span(&a, 1), std::span(&b, 1), nullptr, std::span(&value, 1));
    return value;
  }
  plane::PlainG plain_g(int nn) const {
    return [g = g_, nn](std::span<const double> a, std::span<const double> b, const plane::ZeroTerms* zero,
                        std::span<double> out) { g(nn, a, b, zero, out); };
  }
  const plane::RecordView& view() const { return view_; }

 private:
  template <core::Kernel K>
  void build(const PlanarExperiment& e, const PlanarRecord& record) {
    const int size = static_cast<int>(record.addsign.size());
    auto model = std::make_shared<plane::LearnedScale<K>>(e.settings, e.eta_exponent, size);
    for (int n = 0; n < size; ++n)
      model->append({record.first[n], record.second[n]}, record.addsign[n], 1);
    g_ = [model](int nn, std::span<const double> a, std::span<const double> b, const plane::ZeroTerms* zero,
                 std::span<double> out) {
      if (zero != nullptr) {
        model->g(nn, a, b, *zero, out);
      } else {
        for (std::size_t p = 0; p < out.size(); ++p) out[p] = model->g(nn, a[p], b[p]);
      }
    };
    view_ = {model->record().x(0), model->record().x(1), &model->steps()};
    owner_ = model;
  }

  std::function<void(int, std::span<const double>, std::span<const double>, const plane::ZeroTerms*,
                     std::span<double>)>
      g_;
  plane::RecordView view_;
  std::shared_ptr<const void> owner_;
};

}  // namespace test_support
