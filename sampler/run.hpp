#pragma once

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "certified/decision.hpp"
#include "core/numeric.hpp"
#include "core/output.hpp"
#include "core/program.hpp"
#include "core/rand48.hpp"
#include "sampler/covariance.hpp"
#include "sampler/experiment.hpp"
#include "sampler/model.hpp"
#include "sampler/side_by_side.hpp"

namespace sampler {

// One run of an experiment on the line or in the plane: the adaptation run, the scale
// table, the production chains and the local acceptance estimates, each a public phase
// that returns (the chains: delivers) its data; every draw comes from the one generator,
// in the order the phases are called, or from a stream jumped to where that order would
// have it (Generator::stream_after and discard, core/rand48.hpp). The writers and the
// timing of a whole run are in program.hpp.
//
// Every value is the double of the plain evaluation, in which each sigma recomputes g
// and each log ratio recomputes sigma twice at each point. Here each is formed once and
// passed on: in the adaptation run g at the state is carried from one iteration count to
// the next by one more step of its recursion, and the scale at a chain's state is kept
// from when that state was proposed.
//
// An accept test whose scale at the proposal walks the record (a live-scale chain, a
// tabulated chain's proposal outside the table, a trial of an acceptance count) is
// decided from the certified fast g where its bound settles the test, and exactly
// otherwise; the exact g of a proposal is formed when it becomes the chain's state, as
// the next proposal needs its scale. The decisions, hence every result, are those of
// the plain evaluation.
//
// chain_ratio is the log ratio the production chains accept their moves with: the
// Hastings ratio M::log_ratio in every program. A sampler check puts a ratio without
// the correction for the point-dependent scale here and sees the chains sample the
// wrong distribution; with such a ratio every test is evaluated exactly, and the chains
// sample the model's own target.
//
// Target is the type of the experiment's target (one of targets::Target<D>), fixed when
// the run is built, so that every log density in the loops is a direct call:
// targets::Defined, the model's own logpi, or another target's.
template <Model M, class Generator = core::Rand48, LogRatio<M> chain_ratio = &M::log_ratio,
          class Target = targets::Defined>
class Run {
 public:
  static constexpr int D = M::dimension;
  using Point = std::array<double, D>;
  using Experiment = sampler::Experiment<D>;

  // The adaptation run's outcome; the record itself is in scale().
  struct Adaptation {
    int accepted = 0;
    double beta = 0.0;
  };

  // A production chain: its states, coordinate by coordinate, and its acceptances.
  struct Chain {
    std::array<std::vector<double>, D> states;
    int accepted = 0;
  };

  Run(const Experiment& experiment, Generator& generator, Options options = {})
      : experiment_(experiment),
        generator_(generator),
        options_(options),
        target_(std::get<Target>(experiment.target)),
        scale_(experiment.settings, experiment.eta_exponent, experiment.sizes.iterations),
        table_(has_table(experiment) ? experiment.table : TableGrid{}),
        nn_(experiment.sizes.iterations - 1),
        beta_(experiment.settings.beta),
        beta_steps_(experiment.sizes.iterations),
        chains_(experiment.sizes.chains),
        walks_(experiment.sizes.chains),
        estimates_(experiment.report_points.size()),
        scratch_(experiment.sizes.iterations),
        trial_u_(experiment.sizes.trials),
        trial_scale_(experiment.sizes.trials),
        trial_accepted_(experiment.sizes.trials),
        unsure_index_(experiment.sizes.trials) {
    for (int n = 0; n < experiment.sizes.iterations; ++n) beta_steps_[n] = beta_step(n);
    for (Chain& chain : chains_)
      for (std::vector<double>& c : chain.states) c.resize(experiment.sizes.chain_length);
    for (Walk& walk : walks_) walk.scratch.resize(experiment.sizes.iterations);
    for (std::vector<double>& c : trial_y_) c.resize(experiment.sizes.trials);
    for (std::vector<double>& c : unsure_y_) c.resize(experiment.sizes.trials);
  }

  const Experiment& experiment() const { return experiment_; }
  const Options& options() const { return options_; }
  const typename M::Scale& scale() const { return scale_; }
  const typename M::Table& table() const { return table_; }
  double beta() const { return beta_; }
  // The iteration count of every evaluation after the adaptation run.
  int nn() const { return nn_; }
  const DecisionCounts& decisions() const { return counts_; }
  bool certified() const { return fast_.available(); }

  // The adaptation run: sizes.iterations iterations from the origin, each with a normal
  // proposal per coordinate and one uniform; progress(p) is given the values of every
  // 100th iteration (a Progress<D>), for the program's progress line. With a fixed scale
  // nothing is adapted: the run's uniforms, 2D + 1 per iteration (D deviates of two each,
  // then U), are drawn and discarded, so that the chains start where every other scale's
  // chains start, and progress is not called. A covariance scale draws the same uniforms
  // in the same order (adapt_factor).
  const Adaptation& adapt() {
    return adapt([](const Progress<D>&) {});
  }
  template <class ProgressLine>
  const Adaptation& adapt(ProgressLine&& progress) {
    const int iterations = experiment_.sizes.iterations;
    const core::Settings& s = experiment_.settings;
    const double log_target = std::log(target_acceptance);
    Point X{};
    double gX = 0.0;  // g(n, X), carried along
    adaptation_ = {.accepted = 0, .beta = s.beta};
    beta_ = s.beta;
    if (experiment_.scale.kind == core::ScaleKind::fixed) {
      for (int n = 0; n < iterations; ++n)
        for (int u = 0; u < 2 * D + 1; ++u) (void)generator_.drand48();
      return adaptation_;
    }
    if (has_factor(experiment_.scale)) {
      adapt_factor(progress);
      return adaptation_;
    }
    for (int n = 0; n < iterations; ++n) {
      const double sX = scale_at(beta_, gX, X);
      const Point Y = propose(X, sX);
      const double U = generator_.drand48();
      const double gY = learns_g() ? scale_.g_live(n, Y, scratch_) : 0.0;
      int accept = 0;
      if (log_ratio(X, Y, sX, scale_at(beta_, gY, Y)) > std::log(U)) {
        X = Y;
        gX = gY;
        accept = 1;
        ++adaptation_.accepted;
        beta_ = accepted_share * beta_steps_[n] + beta_;
      } else {
        beta_ = beta_ - target_acceptance * beta_steps_[n];
      }
      // The sign is judged with the state and beta that the test has left.
      const double sX_now = scale_at(beta_, gX, X);
      const int addsign = log_ratio(X, Y, sX_now, scale_at(beta_, gY, Y)) > log_target ? 1 : -1;
      scale_.append(X, addsign, accept);
      if (core::divides(100, n))
        call_progress(progress, {.n = n, .X = X, .Y = Y, .gX = gX, .sX = sX_now, .beta = beta_, .accept = accept});
      if (learns_g() && n + 1 < iterations) gX = scale_.g_next(gX, n, X);
    }
    adaptation_.beta = beta_;
    if (options_.evaluation == certified::Evaluation::certified && is_hastings && learns_g())
      fast_ = typename M::Fast(scale_, s, beta_, nn_, options_.bound_factor);
    return adaptation_;
  }

  // The proposal factor of a covariance scale: learned in the adaptation run, then frozen.
  const covariance::Matrix<D>& factor() const { return factor_; }

  // appg and appsig on the table grid, with nn = iterations - 1.
  const typename M::Table& tabulate() {
    table_.fill(scale_, experiment_.settings, beta_, nn_);
    return table_;
  }

  // The values of the curve files (an experiment whose curves are not none), after the
  // tabulation: the table's entries, or g and sigma afresh on the plotting grid with every
  // record entry (nn = iterations), as the model forms them.
  CurveValues curves() const { return M::curve_values(experiment_, scale_, table_, beta_, options_); }

  // The scale the chains and estimates sample with at x: the table's entry inside it
  // (when the experiment samples with the table), else the live scale, its terms shared
  // out over threads; a scale without g at x itself.
  double sampling_scale(const Point& x) { return sampling_scale(x, scratch_); }

  // The production chains, one after another in the stream: each starts uniformly in
  // [0, M::chain_start) in each coordinate, then makes chain_length - 1 proposals, each
  // with one uniform. The generator is left where drawing them in turn leaves it. Chain
  // k draws chain_draws(sizes) uniforms after the k before it, so it starts from a
  // stream of its own jumped that far, and the chains run side by side, each on a team
  // of threads (sampler/side_by_side.hpp).
  // deliver(k, chain, ticks) is called on this thread for k = 0, 1, ... in turn, as soon
  // as chain k is complete, with the processor ticks of the threads that generated it.
  template <class Deliver>
  void chains(const core::ProcessorClock& clock, Deliver deliver) {
    const int count = experiment_.sizes.chains;
    const std::uint64_t draws = chain_draws<D>(experiment_.sizes);
    const typename Generator::Stream first = generator_.stream_after(0);
    side_by_side(
        count, omp_get_max_threads(), chain_team(), clock, "production chain",
        [&](int k) {
          typename Generator::Stream generator = first.stream_after(k * draws);
          walks_[k].counts = {};
          generate(generator, chains_[k], walks_[k]);
        },
        [&](int k, std::int64_t ticks) { deliver(k, std::as_const(chains_[k]), ticks); });
    generator_.discard(count * draws);
    for (const Walk& walk : walks_) counts_ += walk.counts;
  }

  // Ends the process with status 5 when the threads that the production chains will hold
  // at once (side_by_side_threads) cannot be started beside those of the run now, tried
  // with core::threads_start_beside. Called after the adaptation run, whose record sets
  // the chains' teams and holds the memory they will meet, and before any file, a run
  // that could not start them fails before it touches one.
  void probe_chain_threads() const {
    const int chains = experiment_.sizes.chains;
    const int processors = omp_get_max_threads();
    const int threads = side_by_side_threads(chains, processors, chain_team());
    const int own = std::min(chains, processors);  // one thread of the C++ library per chain running
    if (!core::threads_start_beside(own, threads - own))
      core::fail(core::exit_thread_start, "Unable to start the " + std::to_string(threads) +
                                              " threads of the production chains: the system refused to create a "
                                              "thread (OMP_NUM_THREADS sets fewer).\n");
  }

  // The local acceptance estimate a(X): sizes.trials trial moves from X. Every trial
  // starts from X, so its proposal and uniform depend on the stream alone: they are drawn
  // first, in trial order; the trials are then evaluated on all threads.
  double estimate(const Point& X) {
    const int trials = experiment_.sizes.trials;
    const double sX = sampling_scale(X);
    for (int ii = 0; ii < trials; ++ii) {
      const Point y = propose(X, sX);
      for (int c = 0; c < D; ++c) trial_y_[c][ii] = y[c];
      if (experiment_.estimate == Estimate::acceptance_count) trial_u_[ii] = generator_.drand48();
    }
    if (experiment_.estimate == Estimate::mean_probability) {
      sampling_scales(trial_y_, trials, trial_scale_);
      for (int ii = 0; ii < trials; ++ii)
        trial_scale_[ii] = acceptance_probability(log_ratio(X, trial_point(ii), sX, trial_scale_[ii]));
      return core::mean(trial_scale_.data(), trials);
    }
    decide_trials(X, sX);
    double tmpval = 0.0;
    for (int ii = 0; ii < trials; ++ii)
      if (trial_accepted_[ii]) tmpval = tmpval + 1.0;
    return tmpval / static_cast<double>(trials);
  }

  // The estimates at every report point, in order.
  const std::vector<double>& estimates() {
    for (std::size_t k = 0; k < estimates_.size(); ++k) estimates_[k] = estimate(experiment_.report_points[k]);
    return estimates_;
  }

 private:
  static constexpr bool is_hastings = is_log_ratio<M, chain_ratio>;

  bool learns_g() const { return experiment_.scale.kind == core::ScaleKind::learned; }

  // The progress callback of the adaptation run, out of its loop: inlined there, the
  // program's line (a printf) made the learned scale's iterations 17% slower
  // (norm1d-kernel3-14's adaptation 0.081 against 0.069 processor seconds).
  template <class ProgressLine>
  [[gnu::noinline, gnu::cold]] static void call_progress(ProgressLine& progress, const Progress<D>& values) {
    progress(values);
  }

  // The adaptation run of a covariance scale: iteration n proposes Y = X + L z from its
  // factor L, z the D normal deviates in coordinate order, then draws U and accepts when
  // logpi(Y) - logpi(X) > log(U) (the symmetric proposal's ratio: the model's ratio with
  // the scale 1 at both points, whose terms in the scale are exactly 0). covariance: L
  // is formed before the proposal from the past X_0 = origin, ..., X_n, the state of
  // iteration n included; covariance_robust: L starts as I and is updated after the
  // test with the step eta_n. The record keeps the states (the trajectory). The chains'
  // factor is L of the whole past, X_iterations included, or the last robust update.
  template <class ProgressLine>
  void adapt_factor(ProgressLine& progress) {
    const int iterations = experiment_.sizes.iterations;
    const CovarianceSettings& settings = experiment_.covariance;
    const bool robust = experiment_.scale.kind == core::ScaleKind::covariance_robust;
    Point X{};
    covariance::EmpiricalCovariance<D> past;
    factor_ = covariance::identity<D>(1.0);
    for (int n = 0; n < iterations; ++n) {
      if (!robust) {
        past.add(X);
        factor_ = covariance::learned_factor<D>(past, settings);
      }
      Point z;
      for (int c = 0; c < D; ++c) z[c] = core::normal(generator_);
      const Point Y = moved(X, z);
      const double U = generator_.drand48();
      const double ratio = log_ratio(X, Y, 1.0, 1.0);
      int accept = 0;
      if (ratio > std::log(U)) {
        X = Y;
        accept = 1;
        ++adaptation_.accepted;
      }
      if (robust)
        factor_ = covariance::robust_factor<D>(factor_, z, acceptance_probability(ratio),
                                               covariance::robust_step(n, settings));
      scale_.append(X, accept == 1 ? 1 : -1, accept);
      if (core::divides(100, n))
        call_progress(progress, {.n = n, .X = X, .Y = Y, .gX = 0.0, .sX = 1.0, .beta = beta_, .accept = accept});
    }
    if (!robust) {
      past.add(X);
      factor_ = covariance::learned_factor<D>(past, settings);
    }
  }

  // The log density of the run's target: the model's own, or the one the experiment
  // names in its place.
  double logpi(const Point& x) const {
    if constexpr (std::is_same_v<Target, targets::Defined>)
      return M::logpi(x);
    else
      return target_.logpi(x);
  }

  // The model's ratio and its terms with the run's target: the change logpi(y) -
  // logpi(x) formed as the model forms it, then the scales' terms.
  certified::RatioTerms ratio_terms(const Point& x, const Point& y, double sx) const {
    return M::ratio_terms(logpi(y) - logpi(x), x, y, sx);
  }
  double log_ratio(const Point& x, const Point& y, double sx, double sy) const {
    return certified::ratio_from_terms(ratio_terms(x, y, sx), sy);
  }
  // The production chains' ratio: the Hastings ratio of the run's target, or the
  // experiment's chain_ratio of a sampler check.
  double chain_log_ratio(const Point& x, const Point& y, double sx, double sy) const {
    if constexpr (is_hastings)
      return log_ratio(x, y, sx, sy);
    else
      return chain_ratio(x, y, sx, sy);
  }

  // The proposal scale at x with the global log-scale beta, from g = g(nn, x) there
  // (read by the learned scale alone). Without g the model's sigma is given g = 0:
  // its factor exp(0) is 1 exactly, so the double is exp(beta) times the tail factor
  // (or the profile) as the model forms them.
  double scale_at(double beta, double g, const Point& x) const {
    switch (experiment_.scale.kind) {
      case core::ScaleKind::learned:
        return M::sigma(experiment_.settings, beta, g, x);
      case core::ScaleKind::without_g:
        return M::sigma(experiment_.settings, beta, 0.0, x);
      case core::ScaleKind::global:
        return std::exp(beta);
      case core::ScaleKind::covariance:
      case core::ScaleKind::covariance_robust:
        return 1.0;  // the factor carries the proposal's scale
      case core::ScaleKind::fixed:
        break;
    }
    return experiment_.scale.fixed;
  }

  // What one chain being generated owns besides its generator and states: the scratch
  // of its live scales and its decision counts.
  struct Walk {
    std::vector<double> scratch;
    DecisionCounts counts;
  };

  double sampling_scale(const Point& x, std::span<double> scratch) const {
    if (!learns_g()) return scale_at(beta_, 0.0, x);
    if (const std::optional<double> tabulated = table_scale(x)) return *tabulated;
    return M::sigma(experiment_.settings, beta_, scale_.g_live(nn_, x, scratch), x);
  }

  // The most threads one chain can use: its only parallel regions, the live g of its
  // accepted moves, then take all of them, as side_by_side requires. A fast value (10000
  // terms in about 15 microseconds) stays on the chain's own thread: a team costs about
  // as much to wake and join when its idle threads sleep, and side by side the other
  // processors have chains of their own. A scale without g walks no record.
  int chain_team() const { return learns_g() ? scale_.live_threads(nn_) : 1; }

  // A production chain from the generator's next draw on, as chains() describes it.
  template <class G>
  void generate(G& generator, Chain& chain, Walk& walk) const {
    const int length = experiment_.sizes.chain_length;
    Point X;
    for (int c = 0; c < D; ++c) X[c] = generator.drand48() * M::chain_start;
    store(chain, 0, X);
    chain.accepted = 0;
    double sX = sampling_scale(X, walk.scratch);
    for (int i = 1; i < length; ++i) {
      const Point Y = propose(generator, X, sX);
      const double U = generator.drand48();
      if (const std::optional<double> sY = accepted_scale(X, Y, sX, std::log(U), walk)) {
        X = Y;
        sX = *sY;
        ++chain.accepted;
      }
      store(chain, i, X);
    }
  }

  // x + sigma * a normal deviate, coordinate by coordinate, each deviate drawn in turn;
  // with a covariance scale x + L z, every deviate of z drawn (in turn) first.
  template <class G>
  Point propose(G& generator, const Point& x, double sigma) const {
    Point y;
    if (has_factor(experiment_.scale)) {
      for (int c = 0; c < D; ++c) y[c] = core::normal(generator);
      return moved(x, y);
    }
    for (int c = 0; c < D; ++c) y[c] = core::normal(generator) * sigma + x[c];
    return y;
  }
  // x + L z, (L z)_c first.
  Point moved(const Point& x, const Point& z) const {
    const Point step = covariance::times<D>(factor_, z);
    Point y;
    for (int c = 0; c < D; ++c) y[c] = step[c] + x[c];
    return y;
  }
  Point propose(const Point& x, double sigma) { return propose(generator_, x, sigma); }

  static void store(Chain& chain, int i, const Point& x) {
    for (int c = 0; c < D; ++c) chain.states[c][i] = x[c];
  }

  Point trial_point(int ii) const {
    Point y;
    for (int c = 0; c < D; ++c) y[c] = trial_y_[c][ii];
    return y;
  }

  // The table's scale at x, when the experiment samples with the table and x lies in it.
  std::optional<double> table_scale(const Point& x) const {
    if (experiment_.sampling != SamplingScale::tabulated) return std::nullopt;
    return table_.appsigma(x);
  }

  // The accept test of the Hastings ratio, log_ratio(x, y, sx, scale at y) > log_u, of a
  // proposal whose scale walks the record, from the fast g there, when its bound settles
  // it, on this thread.
  certified::Decision fast_decision(const Point& x, const Point& y, double sx, double log_u) const {
    const FastScale fast = fast_.at(y);
    const core::Settings& s = experiment_.settings;
    switch (fast.status) {
      case FastScale::zero:
        // every term is +0 on the plain side as well, so g is +0 exactly
        return log_ratio(x, y, sx, M::sigma(s, beta_, 0.0, y)) > log_u ? certified::Decision::accept
                                                                       : certified::Decision::reject;
      case FastScale::bounded:
        return certified::certified_accept(ratio_terms(x, y, sx), M::sigma(s, beta_, fast.g, y),
                                      certified::log_scale_bound(fast.g, fast.bound), log_u);
      case FastScale::none:
        break;
    }
    return certified::Decision::unsure;
  }

  // The chain's accept test chain_log_ratio(X, Y, sX, sY) > log_u: the scale sY at Y when it
  // accepts, nothing when it rejects.
  std::optional<double> accepted_scale(const Point& X, const Point& Y, double sX, double log_u, Walk& walk) const {
    if (const std::optional<double> tabulated = table_scale(Y)) {
      if (chain_log_ratio(X, Y, sX, *tabulated) > log_u) return tabulated;
      return std::nullopt;
    }
    if (fast_.available()) {
      switch (fast_decision(X, Y, sX, log_u)) {
        case certified::Decision::accept:
          ++walk.counts.fast;
          return sampling_scale(Y, walk.scratch);
        case certified::Decision::reject:
          ++walk.counts.fast;
          return std::nullopt;
        case certified::Decision::unsure:
          ++walk.counts.exact;
          break;
      }
    }
    const double sY = sampling_scale(Y, walk.scratch);
    if (chain_log_ratio(X, Y, sX, sY) > log_u) return sY;
    return std::nullopt;
  }

  // trial_accepted_ for the trials from X, whose proposals and uniforms are drawn: table
  // entries and fast decisions on all threads, then the unsure trials exactly, in one
  // batch.
  void decide_trials(const Point& X, double sX) {
    const int trials = experiment_.sizes.trials;
    constexpr char unsure = 2;
    const bool fast = fast_.available();
    std::int64_t settled = 0;
#pragma omp parallel for schedule(dynamic, 64) reduction(+ : settled) if (trials >= 256)
    for (int ii = 0; ii < trials; ++ii) {
      const Point y = trial_point(ii);
      const double log_u = std::log(trial_u_[ii]);
      if (const std::optional<double> tabulated = table_scale(y)) {
        trial_accepted_[ii] = log_ratio(X, y, sX, *tabulated) > log_u;
        continue;
      }
      if (!fast) {
        trial_accepted_[ii] = unsure;
        continue;
      }
      const certified::Decision decision = fast_decision(X, y, sX, log_u);
      if (decision != certified::Decision::unsure) ++settled;
      trial_accepted_[ii] = decision == certified::Decision::accept ? 1 : decision == certified::Decision::reject ? 0 : unsure;
    }
    int count = 0;
    for (int ii = 0; ii < trials; ++ii)
      if (trial_accepted_[ii] == unsure) {
        for (int c = 0; c < D; ++c) unsure_y_[c][count] = trial_y_[c][ii];
        unsure_index_[count] = ii;
        ++count;
      }
    sampling_scales(unsure_y_, count, trial_scale_);
    for (int m = 0; m < count; ++m) {
      const int ii = unsure_index_[m];
      trial_accepted_[ii] = log_ratio(X, trial_point(ii), sX, trial_scale_[m]) > std::log(trial_u_[ii]);
    }
    if (fast) {
      counts_.fast += settled;
      counts_.exact += count;
    }
  }

  // out[k] = sampling_scale(point k) for the first count points, with every walk of the
  // record done in one batch.
  void sampling_scales(const std::array<std::vector<double>, D>& points, int count, std::span<double> out) {
    if (!learns_g()) {
      for (int k = 0; k < count; ++k) {
        Point y;
        for (int c = 0; c < D; ++c) y[c] = points[c][k];
        out[k] = scale_at(beta_, 0.0, y);
      }
      return;
    }
    int outside = 0;
    for (int k = 0; k < count; ++k) {
      Point y;
      for (int c = 0; c < D; ++c) y[c] = points[c][k];
      if (const std::optional<double> tabulated = table_scale(y)) {
        out[k] = *tabulated;
      } else {
        for (int c = 0; c < D; ++c) outside_y_[c][outside] = y[c];
        outside_index_[outside] = k;
        ++outside;
      }
    }
    std::array<std::span<const double>, D> walk;
    for (int c = 0; c < D; ++c) walk[c] = std::span<const double>(outside_y_[c]).first(outside);
    const std::span<double> g = std::span(outside_g_).first(outside);
    scale_.g(nn_, walk, g);
    for (int m = 0; m < outside; ++m) {
      Point y;
      for (int c = 0; c < D; ++c) y[c] = outside_y_[c][m];
      out[outside_index_[m]] = M::sigma(experiment_.settings, beta_, g[m], y);
    }
  }

  const Experiment& experiment_;
  Generator& generator_;
  Options options_;
  [[no_unique_address]] Target target_;  // targets::Defined takes no room
  typename M::Scale scale_;
  typename M::Table table_;
  typename M::Fast fast_;  // the plan for g(nn, .), once the record is complete
  covariance::Matrix<D> factor_{};  // a covariance scale's proposal factor
  DecisionCounts counts_;
  int nn_;
  double beta_;
  std::vector<double> beta_steps_;
  Adaptation adaptation_;
  std::vector<Chain> chains_;
  std::vector<Walk> walks_;
  std::vector<double> estimates_;
  std::vector<double> scratch_;
  std::array<std::vector<double>, D> trial_y_;
  std::vector<double> trial_u_;
  std::vector<double> trial_scale_;  // scales, then probabilities, of the trials
  std::vector<char> trial_accepted_;  // 1 accepted, 0 rejected, 2 unsure
  std::array<std::vector<double>, D> unsure_y_;
  std::vector<int> unsure_index_;
  std::array<std::vector<double>, D> outside_y_ = sized(experiment_.sizes.trials);
  std::vector<double> outside_g_ = std::vector<double>(experiment_.sizes.trials);
  std::vector<int> outside_index_ = std::vector<int>(experiment_.sizes.trials);

  static std::array<std::vector<double>, D> sized(int n) {
    std::array<std::vector<double>, D> a;
    for (std::vector<double>& c : a) c.resize(n);
    return a;
  }
};

}  // namespace sampler
