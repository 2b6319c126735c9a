#pragma once

#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "certified/decision.hpp"
#include "core/output.hpp"
#include "core/settings.hpp"
#include "line/certified_scale.hpp"
#include "line/files.hpp"
#include "line/learned_scale.hpp"
#include "line/model.hpp"
#include "sampler/experiment.hpp"
#include "sampler/model.hpp"

namespace line {

// The line as a model of the generic run: points of one coordinate, with the target,
// kernel, scale and step sizes of Target (model.hpp).
template <class Target>
struct Line {
  static constexpr int dimension = 1;
  static constexpr core::Kernel kernel = Target::K;
  static constexpr double chain_start = 15.0;
  using Point = std::array<double, 1>;
  // The target's name in the run record, its mean and its standard deviation (also for
  // the usual fixed scale).
  static constexpr std::string_view target_name = Target::target_name;
  static constexpr double target_mean = Target::target_mean;
  static constexpr double target_sd = Target::target_sd;
  // The settings that Target reads nothing of, by name.
  static constexpr std::span<const std::string_view> absent_settings = [] {
    if constexpr (requires { Target::absent_settings; })
      return std::span<const std::string_view>(Target::absent_settings);
    else
      return std::span<const std::string_view>();
  }();

  static double logpi(const Point& x) { return Target::logpi(x[0]); }
  static double sigma(const core::Settings& s, double beta, double g, const Point& x) {
    return Target::sigma(s, beta, g, x[0]);
  }
  static certified::RatioTerms ratio_terms(const Point& x, const Point& y, double sx) {
    return line::ratio_terms<Target>(x[0], y[0], sx);
  }
  // The terms with another target's change logpi(y) - logpi(x).
  static certified::RatioTerms ratio_terms(double logpi_change, const Point& x, const Point& y, double sx) {
    return line::ratio_terms(logpi_change, x[0], y[0], sx);
  }
  static double log_ratio(const Point& x, const Point& y, double sx, double sy) {
    return line::log_ratio<Target>(x[0], y[0], sx, sy);
  }

  static constexpr const char* tabulation_message = "";
  static constexpr const char* report_message = "Writing final vals ...\n";

  static void progress_line(sampler::ProgressLine kind, const core::Settings& s, const sampler::Progress<1>& p) {
    if (kind == sampler::ProgressLine::model_values)
      core::say("n=%d,  X=%f,  Y=%f, K=%f,G=%f,sigma=%f, beta=%f,  accept=%d\n", p.n, p.X[0], p.Y[0],
                Target::K(s, p.X[0]), p.gX, p.sX, p.beta, p.accept);
    else
      core::say("n=%d,  X=%f,  Y=%f,  beta=%f,  accept=%d\n", p.n, p.X[0], p.Y[0], p.beta, p.accept);
  }

  // The record and g; a single g walks the runs of equal states on this thread.
  class Scale : public LearnedScale<Target> {
   public:
    using LearnedScale<Target>::LearnedScale;
    using LearnedScale<Target>::g;
    using LearnedScale<Target>::g_next;

    double g_live(int nn, const Point& x, std::span<double> /*scratch*/) const { return this->g(nn, x[0]); }
    static int live_threads(int /*nn*/) { return 1; }
    double g_next(double gval, int nn, const Point& x) const { return this->g_next(gval, nn, x[0]); }
    void g(int nn, const std::array<std::span<const double>, 1>& points, std::span<double> out) const {
      this->g(nn, points[0], out);
    }
  };

  // appg and appsig at the table's points.
  class Table {
   public:
    explicit Table(const sampler::TableGrid& grid) : grid_(grid), points_(grid.cells), appg_(grid.cells), appsig_(grid.cells) {
      for (int i = 0; i < grid.cells; ++i) points_[i] = grid.point(i);
    }

    const sampler::TableGrid& grid() const { return grid_; }
    std::span<const double> appg() const { return appg_; }
    std::span<const double> appsig() const { return appsig_; }

    void fill(const Scale& scale, const core::Settings& s, double beta, int nn) {
      scale.g(nn, std::span<const double>(points_), appg_);
      for (int i = 0; i < grid_.cells; ++i) appsig_[i] = Target::sigma(s, beta, appg_[i], points_[i]);
    }

    // appsigma(x): nothing outside [point 0, point cells), where the live scale serves;
    // inside, the entry of x's cell (NaN when no cell holds x, which the scan allows).
    std::optional<double> appsigma(const Point& x) const {
      const double xx = x[0];
      if (xx < grid_.point(0) || xx >= grid_.point(grid_.cells)) return std::nullopt;
      const int ii = grid_.cell(xx);
      return ii < 0 ? std::numeric_limits<double>::quiet_NaN() : appsig_[ii];
    }

   private:
    sampler::TableGrid grid_;
    std::vector<double> points_;
    std::vector<double> appg_;
    std::vector<double> appsig_;
  };

  // The certified fast g: the record unrolled once into a sum over its runs. None with a
  // kernel and settings without a fast form, or a scale whose form the bound on log
  // sigma does not assume.
  class Fast {
   public:
    Fast() = default;
    Fast(const Scale& scale, const core::Settings& s, double /*beta*/, int nn, double bound_factor) {
      if constexpr (requires { Target::scale_roundings_after_exp; }) {
        if (Target::scale_roundings_after_exp < 0 || Target::scale_roundings_after_exp > 3) return;
        if (const std::optional<FastKernel> kernel = fast_kernel<Target::K>(s))
          fast_ = FastLearnedScale::make(*kernel, s, scale.record(), scale.steps(), nn, bound_factor);
      }
    }

    bool available() const { return fast_.has_value(); }

    sampler::FastScale at(const Point& x) const {
      const FastG fast = fast_->kernel() == FastKernel::identical ? fast_->template identical_g<Target::K>(x[0])
                                                                  : fast_->exponential_g(x[0]);
      if (!fast.valid) return {};
      return {.status = sampler::FastScale::bounded, .g = fast.g, .bound = fast.bound};
    }

   private:
    std::optional<FastLearnedScale> fast_;
  };

  // The curve files' values: the table's entries (curve_axes: the last twice), or g and
  // sigma afresh on the plotting grid with every record entry (nn = iterations).
  static sampler::CurveValues curve_values(const sampler::Experiment<1>& e, const Scale& scale, const Table& table,
                                           double beta, const sampler::Options&) {
    if (e.curves == sampler::Curves::table) return table_curve_values(table.appg(), table.appsig());
    const std::vector<double> points = plotting_grid(e.window);
    sampler::CurveValues values{.g = std::vector<double>(points.size()), .sigma = std::vector<double>(points.size())};
    scale.g(e.sizes.iterations, std::span<const double>(points), values.g);
    for (std::size_t k = 0; k < points.size(); ++k)
      values.sigma[k] = Target::sigma(e.settings, beta, values.g[k], points[k]);
    return values;
  }
  static void write_curves(core::OutputFile& gvals, const sampler::Experiment<1>& e,
                           const sampler::CurveValues& values) {
    line::write_curves(gvals, e, values);
  }

  // The points of the curve files' values: the table's points 0 to cells (its last entry
  // twice, the second at the table's right end), or the plotting grid.
  static std::array<std::vector<double>, 1> curve_axes(const sampler::Experiment<1>& e) {
    if (e.curves != sampler::Curves::table) return {plotting_grid(e.window)};
    std::vector<double> points;
    for (int i = 0; i <= e.table.cells; ++i) points.push_back(e.table.point(i));
    return {points};
  }
  static std::vector<std::pair<const char*, double>> scale_timings(const sampler::Experiment<1>& e,
                                                                   const sampler::PhaseTimes& times) {
    return line::scale_timings(e, times);
  }

  static void write_trajectory(const Scale& scale) { line::write_trajectory(scale.record().x()); }
  static void write_chain(core::OutputFile& file, const std::array<std::vector<double>, 1>& states) {
    line::write_chain(file, states);
  }
  static void write_report(core::OutputFile& out, const sampler::Experiment<1>& e,
                           const sampler::ReportValues& values) {
    line::write_report(out, e, values);
  }
};

}  // namespace line
