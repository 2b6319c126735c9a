#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/certified_decision.hpp"
#include "core/cli.hpp"
#include "core/clock.hpp"
#include "core/numeric.hpp"
#include "core/output.hpp"
#include "core/rand48.hpp"
#include "onedim/certified_scale.hpp"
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
// An accept test whose scale at the proposal walks the record (a live-scale chain, a
// tabulated chain's proposal outside the table, a trial of an acceptance count) is
// decided from the certified fast g where its bound settles the test, and exactly
// otherwise; the exact g of a proposal is computed when it becomes the chain's state,
// as the next proposal needs its scale. The decisions, hence every result, are those
// of the plain evaluation.
//
// chain_ratio is the log ratio the production chains accept their moves with: the
// Hastings ratio log_ratio<Model> in every program. A sampler check puts a ratio
// without the correction for the point-dependent scale here and sees the chains
// sample the wrong distribution; with such a ratio every test is evaluated exactly.
template <class Model, class Generator = core::Rand48, LogRatio chain_ratio = &log_ratio<Model>>
class Run {
 public:
  // How many accept tests were put to the fast path and how many of those it left
  // unsure, so that they were evaluated exactly.
  struct CertifiedCounts {
    std::int64_t decisions = 0;
    std::int64_t fallbacks = 0;
  };

  Run(const Experiment& experiment, Generator& generator,
      const core::ProcessorClock& clock = core::desktop_clock, const CertifiedOptions& options = {})
      : experiment_(experiment),
        settings_(experiment.settings),
        sizes_(experiment.sizes),
        generator_(generator),
        clock_(clock),
        options_(options),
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
        trial_accepted_(sizes_.trials),
        alphaproposal_(sizes_.trials),
        outside_points_(sizes_.trials),
        outside_g_(sizes_.trials),
        outside_index_(sizes_.trials),
        unsure_points_(sizes_.trials),
        unsure_scales_(sizes_.trials),
        unsure_index_(sizes_.trials) {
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
    if (experiment_.estimate == Estimate::mean_probability) {
      sampling_scales(trial_y_, trial_scale_);
      for (int ii = 0; ii < sizes_.trials; ++ii)
        alphaproposal_[ii] = acceptance_probability(log_ratio<Model>(X, trial_y_[ii], sX, trial_scale_[ii]));
      return core::mean(alphaproposal_.data(), sizes_.trials);
    }
    if (fast_) {
      decide_trials(X, sX);
    } else {
      sampling_scales(trial_y_, trial_scale_);
      for (int ii = 0; ii < sizes_.trials; ++ii)
        trial_accepted_[ii] = log_ratio<Model>(X, trial_y_[ii], sX, trial_scale_[ii]) > std::log(trial_u_[ii]);
    }
    double tmpval = 0.0;
    for (int ii = 0; ii < sizes_.trials; ++ii)
      if (trial_accepted_[ii]) tmpval = tmpval + 1.0;
    return tmpval / static_cast<double>(sizes_.trials);
  }

  const CertifiedCounts& certified_counts() const { return counts_; }
  bool certified() const { return fast_.has_value(); }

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
    make_fast_scale();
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
      if (const std::optional<double> sY = accepted_scale(X, Y, sX, std::log(U))) {
        X = Y;
        sX = *sY;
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

  // The fast path needs the chains' ratio to be the Hastings ratio, whose doubles the
  // certified decision forms, and a model that names its kernel and whose sigma has the
  // form that the bound on log sigma assumes.
  static constexpr bool certifiable() {
    if constexpr (is_log_ratio<Model, chain_ratio> &&
                  requires { Model::scale_roundings_after_exp; })
      return Model::scale_roundings_after_exp >= 0 && Model::scale_roundings_after_exp <= 3;
    else
      return false;
  }

  // The unrolled g(nn_, .) of the fast path, once the record is complete; none with
  // --exact, without AVX2 or for a kernel and settings without a fast form.
  void make_fast_scale() {
    if constexpr (certifiable()) {
      if (options_.evaluation != core::Evaluation::certified) return;
      if (const std::optional<FastKernel> kernel = fast_kernel<Model::K>(settings_))
        fast_ = FastLearnedScale::make(*kernel, settings_, scale_.x(), scale_.tables(), nn_,
                                       options_.bound_inflation);
    }
  }

  // Whether the scale at xx walks the record (else it is a table entry).
  bool walks_record(double xx) const {
    const TableGrid& grid = sizes_.table;
    return experiment_.sampling == SamplingScale::live || xx < grid.left || xx >= grid.right;
  }

  FastG fast_g(double xx) const {
    if constexpr (certifiable()) {
      if (fast_->kernel() == FastKernel::identical) return fast_->template identical_g<Model::K>(xx);
      return fast_->exponential_g(xx);
    } else {
      return {};
    }
  }

  // The accept test log_ratio(xx, yy, sx, scale at yy) > log_u of a proposal yy whose
  // scale walks the record, from the fast g there, when its bound settles it.
  core::Decision fast_decision(double xx, double yy, double sx, double log_u) const {
    const FastG fast = fast_g(yy);
    if (!fast.valid) return core::Decision::unsure;
    return core::certified_accept(ratio_terms<Model>(xx, yy, sx), sigma(fast.g, yy),
                                  core::log_scale_bound(fast.g, fast.bound), log_u);
  }

  // The chain's accept test chain_ratio(X, Y, sX, sY) > log_u: the scale sY at Y when
  // it accepts, nothing when it rejects.
  std::optional<double> accepted_scale(double X, double Y, double sX, double log_u) {
    if (fast_ && walks_record(Y)) {
      ++counts_.decisions;
      switch (fast_decision(X, Y, sX, log_u)) {
        case core::Decision::accept:
          return sampling_scale(Y);
        case core::Decision::reject:
          return std::nullopt;
        case core::Decision::unsure:
          ++counts_.fallbacks;
          break;
      }
    }
    const double sY = sampling_scale(Y);
    if (chain_ratio(X, Y, sX, sY) > log_u) return sY;
    return std::nullopt;
  }

  // trial_accepted_[ii] for the trials from X, whose proposals and uniforms are drawn:
  // table entries and fast decisions on all threads, then the unsure trials exactly, in
  // one batch.
  void decide_trials(double X, double sX) {
    const int trials = sizes_.trials;
    constexpr char unsure = 2;
    std::int64_t decisions = 0;
#pragma omp parallel for schedule(dynamic, 64) reduction(+ : decisions) if (trials >= 256)
    for (int ii = 0; ii < trials; ++ii) {
      const double y = trial_y_[ii];
      const double log_u = std::log(trial_u_[ii]);
      if (!walks_record(y)) {
        trial_accepted_[ii] = log_ratio<Model>(X, y, sX, appsigma(y)) > log_u;
        continue;
      }
      ++decisions;
      const core::Decision decision = fast_decision(X, y, sX, log_u);
      trial_accepted_[ii] = decision == core::Decision::accept ? 1 : decision == core::Decision::reject ? 0 : unsure;
    }
    int count = 0;
    for (int ii = 0; ii < trials; ++ii)
      if (trial_accepted_[ii] == unsure) {
        unsure_points_[count] = trial_y_[ii];
        unsure_index_[count] = ii;
        ++count;
      }
    sampling_scales(std::span<const double>(unsure_points_).first(count), std::span(unsure_scales_).first(count));
    for (int m = 0; m < count; ++m) {
      const int ii = unsure_index_[m];
      trial_accepted_[ii] = log_ratio<Model>(X, trial_y_[ii], sX, unsure_scales_[m]) > std::log(trial_u_[ii]);
    }
    counts_.decisions += decisions;
    counts_.fallbacks += count;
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
  CertifiedOptions options_;
  LearnedScale<Model> scale_;
  std::optional<FastLearnedScale> fast_;
  CertifiedCounts counts_;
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
  std::vector<char> trial_accepted_;  // 1 accepted, 0 rejected
  std::vector<double> alphaproposal_;
  std::vector<double> outside_points_;
  std::vector<double> outside_g_;
  std::vector<int> outside_index_;
  std::vector<double> unsure_points_;
  std::vector<double> unsure_scales_;
  std::vector<int> unsure_index_;
  std::int64_t phase_start_ = 0;
  PhaseTimes times_{};
};

// The run entry point of every one-dimensional program.
template <class Model, class Generator, LogRatio chain_ratio = &log_ratio<Model>>
void run(const Experiment& experiment, Generator& generator,
         const core::ProcessorClock& clock = core::desktop_clock, const CertifiedOptions& options = {}) {
  Run<Model, Generator, chain_ratio>(experiment, generator, clock, options)();
}

// The options of a program's command line: --exact evaluates every value plainly.
inline CertifiedOptions certified_options(const core::CommandLine& command_line) {
  return {.evaluation = command_line.exact ? core::Evaluation::exact : core::Evaluation::certified};
}

}  // namespace onedim
