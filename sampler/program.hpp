#pragma once

#include <omp.h>
#include <time.h>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "core/cli.hpp"
#include "core/clock.hpp"
#include "core/output.hpp"
#include "core/program.hpp"
#include "core/rand48.hpp"
#include "sampler/description.hpp"
#include "sampler/experiment.hpp"
#include "sampler/model.hpp"
#include "sampler/overrides.hpp"
#include "sampler/record.hpp"
#include "sampler/run.hpp"

namespace sampler {

// The summary lines of an adaptation run: its acceptance, a covariance scale's factor (the
// rows of its lower triangle) and the final beta; none for a fixed scale, which has no
// adaptation run.
template <int D>
void say_adaptation(const Experiment<D>& e, int accepted, double beta, const covariance::Matrix<D>& factor) {
  if (e.scale.kind == core::ScaleKind::fixed) return;
  const int iterations = e.sizes.iterations;
  core::say("Accepted %d out of %d (%.3f%%).\n", accepted, iterations,
            core::percent(accepted, static_cast<double>(iterations)));
  if (has_factor(e.scale)) {
    std::string line = "final factor L =";
    for (int i = 0; i < D; ++i)
      for (int j = 0; j <= i; ++j) line += " " + std::to_string(factor[i][j]);
    core::say("%s (rows of the lower triangle)\n", line.c_str());
  }
  core::say("final beta = %f\n\n", beta);
}

// The whole run of an experiment, as a program makes it: "\nHere we go!\n\n", the
// adaptation run, the table and the curve files, the trajectory, the production chains,
// each written to its file, the run report, then "Done.\n". Each phase is timed on the
// processor clock, from its first console line to its last file closed; the chains,
// which overlap, each on the clocks of its own threads.
template <Model M, class Generator, LogRatio<M> chain_ratio, class Target>
void run_all(Run<M, Generator, chain_ratio, Target>& run, const core::ProcessorClock& clock) {
  const Experiment<M::dimension>& e = run.experiment();
  PhaseTimes times;
  times.chains.assign(e.sizes.chains, 0.0);

  core::say("\nHere we go!\n\n");
  std::int64_t start = clock.clock();
  core::progress("adaptation run: %d iterations ...", e.sizes.iterations);
  const auto& adaptation =
      run.adapt([&](const Progress<M::dimension>& p) { M::progress_line(e.progress_line, e.settings, p); });
  say_adaptation<M::dimension>(e, adaptation.accepted, adaptation.beta, run.factor());
  times.adaptation = clock.seconds(start, clock.clock());
  core::progress("adaptation run done");
  // Once the record is complete the chains' teams are known (they follow its runs of
  // equal states), and no file has been touched yet.
  run.probe_chain_threads();

  start = clock.clock();
  const bool grid_files = has_table(e) || e.curves != Curves::none;
  if (grid_files) core::progress("grid files: the scale table and the curves of g and sigma ...");
  if (has_table(e)) {
    if (*M::tabulation_message != '\0') core::say("%s", M::tabulation_message);
    run.tabulate();
    times.tabulation = clock.seconds(start, clock.clock());
  }
  if (e.curves != Curves::none) {
    // gvals is opened before its values are computed, so that a folder that cannot take
    // it fails first.
    core::OutputFile gvals = core::announce_and_open("Writing gvals ...\n", "gvals");
    M::write_curves(gvals, e, run.curves());
    times.curves = clock.seconds(start, clock.clock());
  }
  if (grid_files) core::progress("grid files done");
  if (e.trajectory == Trajectory::written) M::write_trajectory(run.scale());

  // The chains are generated side by side and written in order as each is complete; a
  // chain's time is that of the threads that generated it and of its writing here.
  const int length = e.sizes.chain_length;
  int last_accepted = 0;
  const clockid_t this_thread[] = {CLOCK_THREAD_CPUTIME_ID};
  core::progress("chains: %d of %d states each, side by side ...", e.sizes.chains, length);
  run.chains(clock, [&](int k, const auto& chain, std::int64_t ticks) {
    const std::int64_t writing = clock.clock(this_thread);
    const int headers = e.chain_header == ChainHeader::twice_after_first && k > 0 ? 2 : 1;
    for (int h = 0; h < headers; ++h) core::say("generating Markov Chain ...\n");
    last_accepted = chain.accepted;
    core::say("run the M-H algorithm for %d times, and acceptance rate is (%.3f%%).\n", length,
              core::percent(chain.accepted, static_cast<double>(length)));
    core::OutputFile file = core::announce_and_open("Writing xlist vals ...\n", "xlist" + std::to_string(k + 1));
    M::write_chain(file, chain.states);
    file.close();
    times.chains[k] = clock.seconds(writing - ticks, clock.clock(this_thread));
    core::progress("chains: %d of %d written", k + 1, e.sizes.chains);
  });

  start = clock.clock();
  core::OutputFile out = core::announce_and_open(M::report_message, "out");
  core::progress("local acceptance estimate at %zu point(s) ...", e.report_points.size());
  const std::vector<double>& estimates = run.estimates();
  times.local_acceptance = clock.seconds(start, clock.clock());
  core::progress("local acceptance estimate done");
  M::write_report(out, e,
                  {.last_accepted = last_accepted, .beta = adaptation.beta, .estimates = estimates, .times = times});
  out.close();
  core::say("Done.\n");
}

// The whole run of an experiment with a generator that is already seeded, the run built
// for the type of the experiment's target (targets::Defined: the model's own).
template <Model M, class Generator, LogRatio<M> chain_ratio = &M::log_ratio, class Target = targets::Defined>
void run_experiment(const Experiment<M::dimension>& e, Generator& generator, const core::ProcessorClock& clock,
                    const Options& options = {}) {
  Run<M, Generator, chain_ratio, Target> run(e, generator, options);
  run_all(run, clock);
}

// What a program's definition (programs/NAME/definition.hpp) may leave out: the
// generator (the system's own) and the clock (the desktop's).
template <class Definition>
struct Defaults {
  static auto generator() {
    if constexpr (requires { typename Definition::Generator; })
      return typename Definition::Generator{};
    else
      return core::Rand48{};
  }
  static const core::ProcessorClock& clock() {
    if constexpr (requires { Definition::clock; })
      return Definition::clock;
    else
      return core::desktop_clock;
  }
};

// The options of a program's command line: --exact evaluates every value plainly.
inline Options options(const core::CommandLine& command_line) {
  return {.evaluation = command_line.exact ? certified::Evaluation::exact : certified::Evaluation::certified};
}

// A program's whole run of an experiment whose target is another than the model's own,
// the run built for that target's type (chosen here, once). Each program instantiates it
// in a translation unit of its own (cmake/program_targets.cpp.in) and declares it extern
// in its main: with the runs of every target in the main's unit, the compiler inlined
// less of the default run, whose chains took 7% longer (norm1d-kernel3-14, 10^7 states).
template <class Definition>
void run_with_target(const Experiment<Definition::Model::dimension>& e, std::optional<std::uint32_t> seed,
                     const Options& options) {
  using M = typename Definition::Model;
  using Generator = decltype(Defaults<Definition>::generator());
  Generator generator = Defaults<Definition>::generator();
  core::seedrand(generator, seed);
  std::visit(
      [&]<class Target>(const Target&) {
        if constexpr (!std::is_same_v<Target, targets::Defined>)
          run_experiment<M, Generator, &M::log_ratio, Target>(e, generator, Defaults<Definition>::clock(), options);
      },
      e.target);
}

// A program's whole run of the experiment e (its own, or one of its kind), with its
// generator seeded from the seed (from the time of day without one) and its clock.
template <class Definition, LogRatio<typename Definition::Model> chain_ratio = &Definition::Model::log_ratio>
void run_program(const Experiment<Definition::Model::dimension>& e, std::optional<std::uint32_t> seed,
                 const Options& options = {}) {
  if constexpr (is_log_ratio<typename Definition::Model, chain_ratio>) {
    if (!std::holds_alternative<targets::Defined>(e.target)) return run_with_target<Definition>(e, seed, options);
  }
  auto generator = Defaults<Definition>::generator();
  core::seedrand(generator, seed);
  run_experiment<typename Definition::Model, decltype(generator), chain_ratio>(e, generator,
                                                                               Defaults<Definition>::clock(), options);
}

// The main of every program: its definition names its info, model and experiment. A
// test builds a program of the same kind with another experiment. The command line may
// change settings and the scale (the run then says so first), ask for the run record, or
// ask for the description of the run it would make (--describe, which runs nothing).
// Everything around the run (descriptors, command line, threads, failures, the final
// flush) is core::run_program's.
template <class Definition>
int program_main(int argc, char** argv,
                 const Experiment<Definition::Model::dimension>& experiment = Definition::experiment) {
  using M = typename Definition::Model;
  Experiment<M::dimension> configured;
  const core::Validation validate = [&](const core::CommandLine& c) {
    return configure(configured, experiment, c, M::absent_settings, M::target_sd, M::kernel);
  };
  const auto description = [&](const core::CommandLine& c) {
    return describe<M>(Definition::info.name, experiment, configured, c);
  };
  return core::run_program(
      argc, argv, Definition::info,
      [&](const core::CommandLine& command_line) {
        std::optional<std::uint32_t> seed = command_line.seed;
        std::optional<RunRecord> record;
        if (command_line.record) {
          if (!seed) seed = core::time_of_day_microseconds();
          std::vector<std::pair<std::string, std::string>> overrides;
          for (const core::CommandLine::Override& o : command_line.overrides) overrides.emplace_back(o.name, o.value);
          record.emplace(description(command_line), RunFacts{.seed = *seed,
                                                             .seed_given = command_line.seed.has_value(),
                                                             .overrides = std::move(overrides),
                                                             .exact = command_line.exact,
                                                             .threads = omp_get_max_threads()});
        }
        const std::string lines = announcement(experiment, configured, command_line.overrides);
        if (!lines.empty()) core::say("%s", lines.c_str());
        run_program<Definition>(configured, seed, options(command_line));
        if (record) record->complete();
      },
      validate, [&](const core::CommandLine& c) { return description_text(description(c)); });
}

}  // namespace sampler
