#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/numeric.hpp"
#include "core/output.hpp"
#include "core/rand48.hpp"
#include "onedim/experiment.hpp"
#include "onedim/learned_scale.hpp"
#include "onedim/model.hpp"
#include "onedim/report.hpp"

namespace onedim {

// One run of a one-dimensional experiment: the adaptation run, the tabulation and the
// curve files, five production chains and the run report, in this order, every draw
// from the one generator. All state is sized when the run is made.
//
// Every value is the double of the plain evaluation, in which each sigma recomputes g
// and each log ratio recomputes sigma twice at each point. Here g is evaluated once per
// point and iteration count and the values are passed on; in the adaptation run g at
// the state is carried from one iteration count to the next by one more step of its
// recursion; the scale at a chain's state is kept from when that state was proposed.
//
// chain_ratio is the log ratio the production chains accept their moves with: the
// Hastings ratio log_ratio<Model> in every program. A sampler check puts a ratio
// without the correction for the point-dependent scale here and sees the chains
// sample the wrong distribution.
template <class Model, class Generator = core::Rand48, LogRatio chain_ratio = &log_ratio<Model>>
class Run {
 public:
  Run(const Experiment& experiment, Generator& generator,
      const core::ProcessorClock& clock = core::desktop_clock)
      : experiment_(experiment),
        settings_(experiment.settings),
        sizes_(experiment.sizes),
        generator_(generator),
        clock_(clock),
        scale_(experiment.settings, experiment.sizes.iterations),
        nn_(experiment.sizes.iterations - 1),
        beta_(experiment.settings.beta),
        grid_points_(sizes_.table.cells),
        appg_(sizes_.table.cells),
        appsig_(sizes_.table.cells),
        xlist_(sizes_.chain_length),
        trial_y_(sizes_.trials),
        trial_u_(sizes_.trials),
        trial_scale_(sizes_.trials),
        alphaproposal_(sizes_.trials),
        outside_points_(sizes_.trials),
        outside_g_(sizes_.trials),
        outside_index_(sizes_.trials) {
    for (int i = 0; i < sizes_.table.cells; ++i) grid_points_[i] = sizes_.table.point(i);
    if (experiment_.curves == Curves::plotting_grid) {
      const PlottingGrid& grid = experiment_.plotting_grid;
      for (int i = static_cast<int>(grid.graphleft * grid.graphsp); i < grid.graphright * grid.graphsp; ++i)
        plot_points_.push_back(i / grid.graphsp);
      plot_points_.push_back(grid.graphright);
      curve_.resize(plot_points_.size());
      plot_g_.resize(plot_points_.size());
    } else {
      curve_.resize(sizes_.table.cells + 1);
    }
  }

  // The whole run. Its phases are public below, in this order, so that a test can
  // stop after any of them.
  void operator()() {
    adapt();
    tabulate();
    write_curves();
    for (int k = 1; k <= chain_count; ++k) production_chain(k);
    write_report();
    core::say("Done.\n");
  }

  // The scale the chains sample with at xx.
  double appsigma(double xx) const {
    const TableGrid& grid = sizes_.table;
    if (xx < grid.left || xx >= grid.right) return sigma(scale_.g(nn_, xx), xx);
    const int ii = grid.cell(xx);
    return ii < 0 ? std::numeric_limits<double>::quiet_NaN() : appsig_[ii];
  }

  // The local acceptance estimate at X.
  double a(double X) {
    const double sX = sampling_scale(X);
    for (int ii = 0; ii < sizes_.trials; ++ii) {
      trial_y_[ii] = core::normal(generator_) * sX + X;
      if (experiment_.estimate == Estimate::acceptance_count) trial_u_[ii] = generator_.drand48();
    }
    sampling_scales(trial_y_, trial_scale_);
    if (experiment_.estimate == Estimate::mean_probability) {
      for (int ii = 0; ii < sizes_.trials; ++ii)
        alphaproposal_[ii] = acceptance_probability(log_ratio<Model>(X, trial_y_[ii], sX, trial_scale_[ii]));
      return core::mean(alphaproposal_.data(), sizes_.trials);
    }
    double tmpval = 0.0;
    for (int ii = 0; ii < sizes_.trials; ++ii)
      if (log_ratio<Model>(X, trial_y_[ii], sX, trial_scale_[ii]) > std::log(trial_u_[ii]))
        tmpval = tmpval + 1.0;
    return tmpval / static_cast<double>(sizes_.trials);
  }

  const LearnedScale<Model>& learned_scale() const { return scale_; }
  double beta() const { return beta_; }
  std::span<const double> appg() const { return appg_; }
  std::span<const double> appsig() const { return appsig_; }

  // The adaptation run: sizes_.iterations iterations from X = 0, three uniforms each.
  void adapt() {
    double X = 0.0;
    double gX = 0.0;  // g(n, X), carried along
    int numacc = 0;
    core::say("\nHere we go!\n\n");
    const std::int64_t start = clock_.clock();
    for (int n = 0; n < sizes_.iterations; ++n) {
      const double sX = sigma(gX, X);
      const double Y = core::normal(generator_) * sX + X;
      const double U = generator_.drand48();
      const double gY = scale_.g(n, Y);
      int accept = 0;
      if (log_ratio<Model>(X, Y, sX, sigma(gY, Y)) > std::log(U)) {
        X = Y;
        gX = gY;
        accept = 1;
        numacc += 1;
        beta_ = (1 / std::pow(static_cast<double>(n + 5), 0.5)) * 0.766 + beta_;
      } else {
        beta_ = beta_ - (1 / std::pow(static_cast<double>(n + 5), 0.5)) * 0.234;
      }
      // The sign is judged with the state and beta that the test has left.
      const double sX_now = sigma(gX, X);
      const int addsign = log_ratio<Model>(X, Y, sX_now, sigma(gY, Y)) > std::log(0.234) ? 1 : -1;
      scale_.append(X, addsign, accept);
      if (core::divides(100, n)) {
        if (experiment_.progress_line == ProgressLine::model_values)
          core::say("n=%d,  X=%f,  Y=%f, K=%f,G=%f,sigma=%f, beta=%f,  accept=%d\n", n, X, Y,
                    Model::K(settings_, X), gX, sX_now, beta_, accept);
        else
          core::say("n=%d,  X=%f,  Y=%f,  beta=%f,  accept=%d\n", n, X, Y, beta_, accept);
      }
      gX = scale_.g_next(gX, n, X);
    }
    const std::int64_t end = clock_.clock();
    times_[0] = clock_.seconds(start, end);
    core::say("Accepted %d out of %d (%.3f%%).\n", numacc, sizes_.iterations,
              core::percent(numacc, static_cast<double>(sizes_.iterations)));
    core::say("final beta = %f\n\n", beta_);
  }

  // appg and appsig on the table grid, with nn = iterations - 1. Timed with the curve
  // files when they come from the table.
  void tabulate() {
    if (experiment_.curves == Curves::table) phase_start_ = clock_.clock();
    scale_.g(nn_, grid_points_, appg_);
    for (int i = 0; i < sizes_.table.cells; ++i) appsig_[i] = sigma(appg_[i], grid_points_[i]);
  }

  void write_curves() {
    if (experiment_.curves == Curves::table) {
      core::OutputFile gvals = core::announce_and_open("Writing gvals ...\n", "gvals");
      gvals.block("gvals = c(", table_curve(appg_), ")\n\n");
      gvals.close();
      core::OutputFile sigvals = core::announce_and_open("Writing sigvals ...\n", "sigvals");
      sigvals.block("sigvals = c(", table_curve(appsig_), ")\n\n");
      times_[1] = clock_.seconds(phase_start_, clock_.clock());
      sigvals.close();
      core::OutputFile xvals = core::announce_and_open("Writing xvals ...\n", "xvals");
      xvals.block("xvals = c(", scale_.x(), ")\n\n");
      xvals.text("hist(xvals)");
      xvals.close();
      phase_start_ = clock_.clock();
    } else {
      phase_start_ = clock_.clock();
      core::OutputFile gvals = core::announce_and_open("Writing gvals ...\n", "gvals");
      scale_.g(sizes_.iterations, plot_points_, plot_g_);
      gvals.block("gvals = c(", plot_g_, ")\n\n");
      write_plot_trailer(gvals, "gvals");
      gvals.close();
      core::OutputFile sigvals = core::announce_and_open("Writing sigvals ...\n", "sigvals");
      for (std::size_t k = 0; k < plot_points_.size(); ++k) curve_[k] = sigma(plot_g_[k], plot_points_[k]);
      sigvals.block("sigvals = c(", curve_, ")\n\n");
      write_plot_trailer(sigvals, "sigvals");
      sigvals.close();
      times_[1] = clock_.seconds(phase_start_, clock_.clock());
      phase_start_ = clock_.clock();
    }
  }

  void production_chain(int k) {
    const int headers = experiment_.chain_header == ChainHeader::twice_after_first && k > 1 ? 2 : 1;
    for (int h = 0; h < headers; ++h) core::say("generating Markov Chain ...\n");
    xlist_[0] = generator_.drand48() * 15.0;
    numacc_ = 0;
    double X = xlist_[0];
    double sX = sampling_scale(X);
    for (int i = 1; i < sizes_.chain_length; ++i) {
      const double Y = core::normal(generator_) * sX + X;
      const double U = generator_.drand48();
      const double sY = sampling_scale(Y);
      if (chain_ratio(X, Y, sX, sY) > std::log(U)) {
        X = Y;
        sX = sY;
        numacc_ += 1;
      }
      xlist_[i] = X;
    }
    core::say("run the M-H algorithm for %d times, and acceptance rate is (%.3f%%).\n", sizes_.chain_length,
              core::percent(numacc_, static_cast<double>(sizes_.chain_length)));
    core::OutputFile file = core::announce_and_open("Writing xlist vals ...\n", "xlist" + std::to_string(k));
    file.block("xlist=c(", xlist_, ")\n\n");
    file.close();
    const std::int64_t end = clock_.clock();
    times_[1 + k] = clock_.seconds(phase_start_, end);
    phase_start_ = clock_.clock();
  }

  void write_report() {
    core::OutputFile out = core::announce_and_open("Writing final vals ...\n", "out");
    out.printf("Accepted %d out of %d (%.3f%%).\n", numacc_, sizes_.chain_length,
               core::percent(numacc_, static_cast<double>(sizes_.chain_length)));
    out.printf("final beta = %f\n", beta_);
    for (const double X : experiment_.report_points) {
      const double estimate = a(X);
      out.printf("alpha(%f) is %f\n", X, estimate);
    }
    times_[7] = clock_.seconds(phase_start_, clock_.clock());
    write_timings(out, experiment_.curves, times_);
    out.close();
  }

  // sigma(nn, xx) from g = g(nn, xx), with the current beta.
  double sigma(double g, double xx) const { return Model::sigma(settings_, beta_, g, xx); }

 private:
  // The table entries in index order, then the last one once more.
  std::span<const double> table_curve(std::span<const double> table) {
    std::copy(table.begin(), table.end(), curve_.begin());
    curve_.back() = table.back();
    return curve_;
  }

  void write_plot_trailer(core::OutputFile& file, const char* variable) const {
    const PlottingGrid& grid = experiment_.plotting_grid;
    file.printf("plot(((%d:%d)/%d), %s, type='l')\n\n", static_cast<int>(grid.graphleft * grid.graphsp),
                static_cast<int>(grid.graphright * grid.graphsp), static_cast<int>(grid.graphsp), variable);
  }

  double sampling_scale(double xx) const {
    return experiment_.sampling == SamplingScale::tabulated ? appsigma(xx) : sigma(scale_.g(nn_, xx), xx);
  }

  // out[k] = sampling_scale(yy[k]), with every walk of the record done in one batch.
  void sampling_scales(std::span<const double> yy, std::span<double> out) {
    int outside = 0;
    const TableGrid& grid = sizes_.table;
    for (std::size_t k = 0; k < yy.size(); ++k) {
      const double y = yy[k];
      if (experiment_.sampling == SamplingScale::tabulated && !(y < grid.left || y >= grid.right)) {
        out[k] = appsigma(y);
      } else {
        outside_points_[outside] = y;
        outside_index_[outside] = static_cast<int>(k);
        ++outside;
      }
    }
    const std::span<double> g = std::span(outside_g_).first(outside);
    scale_.g(nn_, std::span<const double>(outside_points_).first(outside), g);
    for (int m = 0; m < outside; ++m) out[outside_index_[m]] = sigma(g[m], outside_points_[m]);
  }

  const Experiment& experiment_;
  const core::Settings& settings_;
  const Sizes& sizes_;
  Generator& generator_;
  const core::ProcessorClock& clock_;
  LearnedScale<Model> scale_;
  int nn_;  // the iteration count of every evaluation after the adaptation run
  double beta_;
  std::vector<double> grid_points_;
  std::vector<double> appg_;
  std::vector<double> appsig_;
  std::vector<double> xlist_;
  int numacc_ = 0;  // acceptances of the chain run last
  std::vector<double> plot_points_;
  std::vector<double> plot_g_;
  std::vector<double> curve_;
  std::vector<double> trial_y_;
  std::vector<double> trial_u_;
  std::vector<double> trial_scale_;
  std::vector<double> alphaproposal_;
  std::vector<double> outside_points_;
  std::vector<double> outside_g_;
  std::vector<int> outside_index_;
  std::int64_t phase_start_ = 0;
  PhaseTimes times_{};
};

// The run entry point of every one-dimensional program.
template <class Model, class Generator, LogRatio chain_ratio = &log_ratio<Model>>
void run(const Experiment& experiment, Generator& generator,
         const core::ProcessorClock& clock = core::desktop_clock) {
  Run<Model, Generator, chain_ratio>(experiment, generator, clock)();
}

}  // namespace onedim
