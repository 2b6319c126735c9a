#pragma once

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/cli.hpp"
#include "core/clock.hpp"
#include "core/numeric.hpp"
#include "core/output.hpp"
#include "core/rand48.hpp"
#include "twodim/certified_grid.hpp"
#include "twodim/experiment.hpp"
#include "twodim/grid.hpp"
#include "twodim/model.hpp"
#include "twodim/report.hpp"
#include "twodim/table.hpp"

namespace twodim {

// How a run evaluates what it only prints or compares.
struct RunOptions {
  // certified: grid values and accept tests from the fast path where it provably gives
  // the plain evaluation's strings and decisions; exact: the plain evaluation everywhere.
  core::Evaluation evaluation = core::Evaluation::certified;
  // For tests only: multiplies every certified bound (>= 1), so that more values and
  // decisions fall back to the plain evaluation. The output stays the same.
  double bound_factor = 1.0;
};

// Accept tests at a proposal with the live scale: how many the fast value settled and
// how many needed the plain g.
struct DecisionCounts {
  std::int64_t fast = 0;
  std::int64_t exact = 0;
};

// Which log ratio a template argument names: the accept tests decide from a bound on
// the Hastings ratio only. (Told apart by template argument matching: comparing two
// functions' addresses is not a constant expression in every build.)
template <LogRatio ratio>
inline constexpr bool is_log_ratio = false;
template <>
inline constexpr bool is_log_ratio<log_ratio> = true;

// One run of a two-dimensional experiment: every phase once, in order. The object owns
// the run's state (generator, beta, record, tables, chain, scratch), sized at the start.
//
// Every value equals the literal evaluation's. Where that evaluation recomputes, this
// one reuses the same double: g at the current state grows by one term per adaptation
// iteration, the scale at a chain's current state is kept from when it was proposed,
// each scale is formed once where logaccprob forms it twice, and the step sizes come
// from tables. Threads only share out independent evaluations or the kernel terms of
// one evaluation, whose sum is still formed in index order. Values that are only
// printed (the grid files) or only compared (the accept tests at a live-scale proposal)
// come from the certified fast path where it provably gives the same strings and
// decisions; a proposal's plain g is formed when the move is accepted.
//
// chain_ratio is the log ratio the production chains accept their moves with: the
// Hastings ratio log_ratio in every program. A sampler check puts a ratio without the
// correction for the point-dependent scale here and sees the chains sample the wrong
// distribution.
template <Experiment E, LogRatio chain_ratio = log_ratio>
class Run {
 public:
  using Generator =
      std::conditional_t<E.uniforms == Uniforms::own, core::Rand48, core::LibraryRand48>;

  explicit Run(std::optional<std::uint32_t> seed, RunOptions options = {})
      : seed_(seed),
        options_(options),
        model_(E.settings, E.eta_exponent, N),
        beta_steps_(N),
        table_(E.scale == Scale::tabulated ? E.sizes.table : TableSize{.cells = 0}),
        xlist1_(E.sizes.chain_length),
        xlist2_(E.sizes.chain_length),
        scratch_(N),
        trial_y1_(E.sizes.trials),
        trial_y2_(E.sizes.trials),
        trial_u_(E.sizes.trials),
        trial_accepted_(E.sizes.trials) {
    for (int n = 0; n < N; ++n) beta_steps_[n] = beta_step(n);
  }

  void run() {
    const core::ProcessorClock& clock = processor_clock(E.clock);
    core::seedrand(generator_, seed_);
    std::int64_t start = clock.clock();
    core::say("\nHere we go!\n\n");
    adapt();
    std::int64_t end = clock.clock();
    times_.adaptation = clock.seconds(start, end);
    if (options_.evaluation == core::Evaluation::certified && is_log_ratio<chain_ratio>)
      fast_ = FastPoints(GridModel{kernel_function(E.kernel), E.settings, beta_},
                         RecordView{model_.record().x1, model_.record().x2, &model_.steps()},
                         after_run, options_.bound_factor);

    start = clock.clock();
    if constexpr (E.scale == Scale::tabulated) {
      core::say("computing g and sigma values.... ");
      tabulate();
      end = clock.clock();
      times_.tabulation = clock.seconds(start, end);
    }
    if constexpr (E.grid_files == GridFiles::written) {
      grid_files();
      end = clock.clock();
      times_.grid_files = clock.seconds(start, end);
    }
    trajectory_file();

    start = clock.clock();
    for (int k = 0; k < 5; ++k) {
      chain(k);
      end = clock.clock();
      times_.chains[k] = clock.seconds(start, end);
      start = clock.clock();
    }

    core::say("testing alpha ...\n");
    core::OutputFile out("out");
    for (const auto& point : estimate_points)
      out.printf("alpha(%f,%f) is about %f\n", point[0], point[1], estimate(point[0], point[1]));
    end = clock.clock();
    times_.local_acceptance = clock.seconds(start, end);
    write_phase_times(out, E.scale, times_);
    out.close();
    core::say("Done.\n");
  }

  const DecisionCounts& decisions() const { return decisions_; }

 private:
  static constexpr int N = E.sizes.record_length;
  static constexpr int after_run = N - 1;  // the count every later scale passes to g

  // g with its terms over as many threads as its length pays for.
  double g_at(int nn, double xx1, double xx2) { return model_.g_threaded(nn, xx1, xx2, scratch_); }

  // sigma(N - 1, point): one evaluation, its terms shared out over threads.
  double live_sigma(double xx1, double xx2) {
    return sigma_from_g(E.settings, beta_, g_at(after_run, xx1, xx2), xx1, xx2);
  }

  // The same value on the calling thread alone, for use inside a parallel loop.
  double live_sigma_serial(double xx1, double xx2) const {
    return sigma_from_g(E.settings, beta_, model_.g(after_run, xx1, xx2), xx1, xx2);
  }

  // The scale of the chains and estimates: appsigma with a table, else the live scale.
  double chain_scale(double xx1, double xx2) {
    if constexpr (E.scale == Scale::tabulated)
      if (const auto tabulated = table_.appsigma(xx1, xx2)) return *tabulated;
    return live_sigma(xx1, xx2);
  }

  // The accept test ratio(p, Y) > log(U) of a move from p, whose scale is sigma_p, to
  // Y, and the scale at Y when the move is accepted. Inside the table the scale is read;
  // elsewhere the fast value at Y decides where its bound settles the test, and the
  // plain g is formed only when the move is accepted (the scale at a state must be
  // exact) or the bound leaves the test open. Threaded: whether one plain g may use a
  // team of threads (not inside a parallel loop). counts gains one per live-scale test.
  struct Outcome {
    bool accepted = false;
    double sigma_Y = 0.0;  // set when accepted
  };

  template <bool threaded, LogRatio ratio = chain_ratio>
  Outcome accept_test(double p1, double p2, double Y1, double Y2, double sigma_p, double U,
                      DecisionCounts& counts) {
    if constexpr (E.scale == Scale::tabulated)
      if (const auto tabulated = table_.appsigma(Y1, Y2))
        return {ratio(p1, p2, Y1, Y2, sigma_p, *tabulated) > std::log(U), *tabulated};
    const double log_u = std::log(U);
    const FastValue v = fast_.at(Y1, Y2, threaded ? fast_parts_ : 1);
    if (v.status == FastStatus::inactive) {
      // every term is +0 on the plain side as well, so g is +0 exactly
      ++counts.fast;
      const double sigma_Y = sigma_from_g(E.settings, beta_, 0.0, Y1, Y2);
      return {ratio(p1, p2, Y1, Y2, sigma_p, sigma_Y) > log_u, sigma_Y};
    }
    if (v.status == FastStatus::bounded) {
      const double sigma_fast = sigma_from_g(E.settings, beta_, v.g, Y1, Y2);
      const core::Decision decision =
          core::certified_accept(ratio_terms(p1, p2, Y1, Y2, sigma_p), sigma_fast,
                                 core::log_scale_bound(v.g, v.bound), log_u);
      if (decision == core::Decision::reject) {
        ++counts.fast;
        return {false, 0.0};
      }
      if (decision == core::Decision::accept) {
        ++counts.fast;
        return {true, threaded ? live_sigma(Y1, Y2) : live_sigma_serial(Y1, Y2)};
      }
    }
    ++counts.exact;
    const double sigma_Y = threaded ? live_sigma(Y1, Y2) : live_sigma_serial(Y1, Y2);
    return {ratio(p1, p2, Y1, Y2, sigma_p, sigma_Y) > log_u, sigma_Y};
  }

  void adapt() {
    const double log_target = std::log(0.234);
    double X1 = 0.0;
    double X2 = 0.0;
    double g_X = 0.0;  // g(n, X) at the start of iteration n
    int numacc = 0;
    beta_ = E.settings.beta;
    for (int n = 0; n < N; ++n) {
      const double sigma_X = sigma_from_g(E.settings, beta_, g_X, X1, X2);
      const double Y1 = core::normal(generator_) * sigma_X + X1;
      const double Y2 = core::normal(generator_) * sigma_X + X2;
      const double U = generator_.drand48();
      const double g_Y = g_at(n, Y1, Y2);
      int accepted = 0;
      if (log_ratio(X1, X2, Y1, Y2, sigma_X, sigma_from_g(E.settings, beta_, g_Y, Y1, Y2)) >
          std::log(U)) {
        X1 = Y1;
        X2 = Y2;
        g_X = g_Y;
        accepted = 1;
        ++numacc;
        beta_ = 0.766 * beta_steps_[n] + beta_;
      } else {
        beta_ = beta_ - 0.234 * beta_steps_[n];
      }
      // The sign test reads the state and beta as the acceptance step left them.
      const double ratio = log_ratio(X1, X2, Y1, Y2, sigma_from_g(E.settings, beta_, g_X, X1, X2),
                                     sigma_from_g(E.settings, beta_, g_Y, Y1, Y2));
      model_.record_state(n, X1, X2, ratio > log_target ? 1 : -1, accepted);
      if (core::divides(100, n))
        core::say("n=%d,  X=(%f,%f),  Y=(%f,%f),  beta=%f,  accept=%d\n", n, X1, X2, Y1, Y2, beta_,
                  accepted);
      if (n + 1 < N) g_X = model_.g_next(g_X, n, X1, X2);
    }
    core::say("Accepted %d out of %d (%.3f%%).\n", numacc, N, core::percent(numacc, N));
    core::say("final beta = %f\n\n", beta_);
  }

  void tabulate() {
    const int cells = table_.cells();
#pragma omp parallel for schedule(dynamic, 16)
    for (int cell = 0; cell < cells * cells; ++cell) {
      const int i = cell / cells;
      const int j = cell % cells;
      const double xx1 = table_.corner(i);
      const double xx2 = table_.corner(j);
      const double g = model_.g(after_run, xx1, xx2);
      table_.appg(i, j) = g;
      table_.appsig(i, j) = sigma_from_g(E.settings, beta_, g, xx1, xx2);
    }
  }

  // The grid files see all N record entries. Their values come from the certified fast
  // path, which prints the same strings as the plain evaluation, unless the run is exact.
  void grid_files() {
    core::OutputFile gvals = core::announce_and_open("Writing gvals ...\n", "gvals");
    const GridPoints axes = grid_points(E.sizes.grid);
    const std::vector<double> g_values =
        printable_grid_g_values(model_, beta_, N, axes, options_.evaluation, options_.bound_factor);
    write_grid_files(gvals, E.settings, beta_, axes, g_values);
  }

  void trajectory_file() {
    core::OutputFile xvals = core::announce_and_open("Writing xvals ...\n", "xvals");
    xvals.block("xvals1 = c(", model_.record().x1, ")\n\n");
    xvals.block("xvals2 = c(", model_.record().x2, ")\n\n");
    xvals.text("plot(xvals1,xvals2)");
    xvals.close();
  }

  void chain(int k) {
    const int length = E.sizes.chain_length;
    core::say("generating Markov Chain ...\n");
    xlist1_[0] = generator_.drand48() * 20;
    xlist2_[0] = generator_.drand48() * 20;
    int numacc = 0;
    double sigma_p = chain_scale(xlist1_[0], xlist2_[0]);  // the scale at the current state
    for (int i = 1; i < length; ++i) {
      const double p1 = xlist1_[i - 1];
      const double p2 = xlist2_[i - 1];
      const double Y1 = core::normal(generator_) * sigma_p + p1;
      const double Y2 = core::normal(generator_) * sigma_p + p2;
      const double U = generator_.drand48();
      const Outcome outcome = accept_test<true>(p1, p2, Y1, Y2, sigma_p, U, decisions_);
      if (outcome.accepted) {
        xlist1_[i] = Y1;
        xlist2_[i] = Y2;
        sigma_p = outcome.sigma_Y;
        ++numacc;
      } else {
        xlist1_[i] = p1;
        xlist2_[i] = p2;
      }
    }
    core::say("run the M-H algorithm for %d times, and acceptance rate is (%.3f%%).\n", length,
              core::percent(numacc, length));
    core::OutputFile file = core::announce_and_open("Writing xlist vals ...\n", chain_file_name(k));
    file.block("xlist1=c(", xlist1_, ")\n\n");
    file.block("xlist2=c(", xlist2_, ")\n\n");
    file.text("\n\n");
    file.close();
  }

  // a(X): the fraction of trial moves from X that pass the acceptance test. Every trial
  // starts from X, so its proposal and uniform depend on the stream alone: they are
  // drawn first, in trial order, and the trials are then tested on all threads.
  double estimate(double X1, double X2) {
    const int trials = E.sizes.trials;
    const double sigma_X = chain_scale(X1, X2);
    for (int ii = 0; ii < trials; ++ii) {
      trial_y1_[ii] = core::normal(generator_) * sigma_X + X1;
      trial_y2_[ii] = core::normal(generator_) * sigma_X + X2;
      trial_u_[ii] = generator_.drand48();
    }
    std::int64_t fast = 0;
    std::int64_t exact = 0;
#pragma omp parallel for schedule(dynamic, 16) reduction(+ : fast, exact)
    for (int ii = 0; ii < trials; ++ii) {
      DecisionCounts counts;
      trial_accepted_[ii] =
          accept_test<false, log_ratio>(X1, X2, trial_y1_[ii], trial_y2_[ii], sigma_X,
                                        trial_u_[ii], counts)
              .accepted;
      fast += counts.fast;
      exact += counts.exact;
    }
    decisions_.fast += fast;
    decisions_.exact += exact;
    double tmpval = 0.0;
    for (int ii = 0; ii < trials; ++ii)
      if (trial_accepted_[ii]) tmpval += 1.0;
    return tmpval / trials;
  }

  std::optional<std::uint32_t> seed_;
  RunOptions options_;
  FastPoints fast_;  // the plan for g(N - 1, ., .), once the record is complete
  // Threads for one fast value: a part of 2500 terms takes about 4 microseconds, about
  // what a team costs to start and join.
  int fast_parts_ = std::clamp(N / 2500, 1, std::min(omp_get_max_threads(), FastPoints::max_parts));
  DecisionCounts decisions_;
  Generator generator_{};
  LearnedScale<kernel_function(E.kernel)> model_;
  double beta_ = E.settings.beta;
  std::vector<double> beta_steps_;
  ScaleTable table_;
  std::vector<double> xlist1_;
  std::vector<double> xlist2_;
  std::vector<double> scratch_;
  std::vector<double> trial_y1_;
  std::vector<double> trial_y2_;
  std::vector<double> trial_u_;
  std::vector<char> trial_accepted_;
  PhaseTimes times_{};
};

// The whole run of an experiment: the program's main calls this once.
template <Experiment E, LogRatio chain_ratio = log_ratio>
void run(const core::CommandLine& command_line) {
  Run<E, chain_ratio>(command_line.seed,
                      {.evaluation = command_line.exact ? core::Evaluation::exact
                                                        : core::Evaluation::certified})
      .run();
}

}  // namespace twodim
