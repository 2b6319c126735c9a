#pragma once

#include <omp.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "certified/decision.hpp"
#include "core/kernels.hpp"
#include "core/output.hpp"
#include "core/settings.hpp"
#include "sampler/experiment.hpp"
#include "sampler/model.hpp"
#include "plane/certified/certified_grid.hpp"
#include "plane/certified/fast_points.hpp"
#include "plane/files.hpp"
#include "plane/grid.hpp"
#include "plane/model.hpp"
#include "plane/table.hpp"

namespace plane {

// The plane as a model of the generic run: points of two coordinates, the standard
// bivariate normal target, the tail factor of sigma_from_g and the kernel K.
template <core::Kernel K>
struct Plane {
  static constexpr int dimension = 2;
  static constexpr core::Kernel kernel = K;
  static constexpr double chain_start = 20.0;
  using Point = std::array<double, 2>;
  static constexpr std::span<const std::string_view> absent_settings{};  // every setting is read
  // The target's name in the run record, and the mean and standard deviation of each of
  // its coordinates (the sd also for the usual fixed scale).
  static constexpr std::string_view target_name = "standard-normal";
  static constexpr double target_mean = 0.0;
  static constexpr double target_sd = 1.0;

  static double logpi(const Point& x) { return plane::logpi(x[0], x[1]); }
  static double sigma(const core::Settings& s, double beta, double g, const Point& x) {
    return sigma_from_g(s, beta, g, x[0], x[1]);
  }
  static certified::RatioTerms ratio_terms(const Point& x, const Point& y, double sx) {
    return plane::ratio_terms(x[0], x[1], y[0], y[1], sx);
  }
  // The terms with another target's change logpi(y) - logpi(x).
  static certified::RatioTerms ratio_terms(double logpi_change, const Point& x, const Point& y, double sx) {
    return plane::ratio_terms(logpi_change, x[0], x[1], y[0], y[1], sx);
  }
  static double log_ratio(const Point& x, const Point& y, double sx, double sy) {
    return plane::log_ratio(x[0], x[1], y[0], y[1], sx, sy);
  }

  static constexpr const char* tabulation_message = "computing g and sigma values.... ";
  static constexpr const char* report_message = "testing alpha ...\n";

  static void progress_line(sampler::ProgressLine, const core::Settings&, const sampler::Progress<2>& p) {
    core::say("n=%d,  X=(%f,%f),  Y=(%f,%f),  beta=%f,  accept=%d\n", p.n, p.X[0], p.X[1], p.Y[0], p.Y[1],
              p.beta, p.accept);
  }

  // The record and g; one g of a long record shares its terms out over threads, and is
  // formed in blocks of terms on this thread when it has no team.
  class Scale : public LearnedScale<K> {
   public:
    using LearnedScale<K>::LearnedScale;
    using LearnedScale<K>::g;
    using LearnedScale<K>::g_next;
    using LearnedScale<K>::live_threads;

    double g_live(int nn, const Point& x, std::span<double> scratch) const {
      if (std::min(live_threads(nn), omp_get_max_threads()) == 1) return this->g(nn, x[0], x[1]);
      return this->g_threaded(nn, x[0], x[1], scratch);
    }
    double g_next(double gval, int nn, const Point& x) const { return this->g_next(gval, nn, x[0], x[1]); }
    // Each point one plain evaluation on one thread, the points over all threads; a
    // batch of a few points (the trials that the fast value left open) on this thread,
    // where a team would cost more than it shares out.
    void g(int nn, const std::array<std::span<const double>, 2>& points, std::span<double> out) const {
      const int count = static_cast<int>(out.size());
      if (count < 16) {
        for (int k = 0; k < count; ++k) out[k] = this->g(nn, points[0][k], points[1][k]);
        return;
      }
#pragma omp parallel for schedule(dynamic, 16)
      for (int k = 0; k < count; ++k) out[k] = this->g(nn, points[0][k], points[1][k]);
    }
  };

  class Table : public ScaleTable {
   public:
    using ScaleTable::ScaleTable;

    void fill(const Scale& scale, const core::Settings& s, double beta, int nn) {
      const int n = cells();
#pragma omp parallel for schedule(dynamic, 16)
      for (int cell = 0; cell < n * n; ++cell) {
        const int i = cell / n;
        const int j = cell % n;
        const double xx1 = corner(i);
        const double xx2 = corner(j);
        const double g = scale.g(nn, xx1, xx2);
        appg(i, j) = g;
        appsig(i, j) = sigma_from_g(s, beta, g, xx1, xx2);
      }
    }

    std::optional<double> appsigma(const Point& x) const { return ScaleTable::appsigma(x[0], x[1]); }
  };

  // The certified fast g at single points (FastPoints).
  class Fast {
   public:
    Fast() = default;
    Fast(const Scale& scale, const core::Settings& s, double beta, int nn, double bound_factor)
        : points_(GridModel{K, s, beta}, RecordView{scale.record().x(0), scale.record().x(1), &scale.steps()}, nn,
                  bound_factor) {}

    bool available() const { return points_.available(); }

    sampler::FastScale at(const Point& x) const {
      const FastValue v = points_.at(x[0], x[1]);
      if (v.status == FastStatus::inactive) return {.status = sampler::FastScale::zero};
      if (v.status == FastStatus::bounded) return {.status = sampler::FastScale::bounded, .g = v.g, .bound = v.bound};
      return {};
    }

   private:
    FastPoints points_;
  };

  // The grid files' values on the grid of the window, with every record entry (nn =
  // iterations): g from the certified fast path where it provably prints the same strings
  // (all plain with certified::Evaluation::exact), then sigma from it.
  static sampler::CurveValues curve_values(const sampler::Experiment<2>& e, const Scale& scale, const Table&,
                                           double beta, const sampler::Options& options) {
    const GridPoints axes = grid_points(e.window);
    std::vector<double> g =
        printable_grid_g_values(scale, beta, e.sizes.iterations, axes, options.evaluation, options.bound_factor);
    std::vector<double> sigma = grid_sigma_values(e.settings, beta, axes, g);
    return {.g = std::move(g), .sigma = std::move(sigma)};
  }
  static void write_curves(core::OutputFile& gvals, const sampler::Experiment<2>&,
                           const sampler::CurveValues& values) {
    write_grid_files(gvals, values);
  }

  // The axes of the grid files, the first coordinate's outer.
  static std::array<std::vector<double>, 2> curve_axes(const sampler::Experiment<2>& e) {
    GridPoints axes = grid_points(e.window);
    return {std::move(axes.first), std::move(axes.second)};
  }
  static std::vector<std::pair<const char*, double>> scale_timings(const sampler::Experiment<2>& e,
                                                                   const sampler::PhaseTimes& times) {
    return plane::scale_timings(e, times);
  }

  static void write_trajectory(const Scale& scale) {
    plane::write_trajectory(scale.record().x(0), scale.record().x(1));
  }
  static void write_chain(core::OutputFile& file, const std::array<std::vector<double>, 2>& states) {
    plane::write_chain(file, states);
  }
  static void write_report(core::OutputFile& out, const sampler::Experiment<2>& e,
                           const sampler::ReportValues& values) {
    plane::write_report(out, e, values);
  }
};

}  // namespace plane
