// exact-walks: what remains exact in the programs whose chains walk the record, beside
// the floor of the C library. The adaptation run forms g at every proposal afresh (n
// terms in iteration n, and one more term to carry g at the state); a live-scale chain
// forms the exact g at its start, at every accepted proposal (the next proposal needs
// its scale) and at every proposal whose fast value left the test open. Each program runs
// its own phases in-process on one thread (seed 12345), so processor time is work.
//
//   build/bin/exact-walks [PROGRAM...] [teams]  (or tools/bench walks)
//
// Per program: the processor seconds of the adaptation run and of the chains; the exact
// terms each formed; ns per term of the exact g and of its floor, both at 64 chain
// states (every chain_length / 64-th state of the first chain) over the whole record;
// the floor in seconds (terms times the floor per term) and cost / floor; and for the
// chains the share of their time that the exact walks take at the measured cost per term.
// "teams" adds the wall time of one live g on teams of threads (see teams()).
// The floor of a term is the C-library calls it makes on the same arguments, once per
// run of equal record states as the exact g forms them (a run shares one kernel value):
// in the plane pow(d2, 0.5) for the distance and K's calls at it, on the line K's calls.
#include <omp.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/records.hpp"
#include "core/kernels.hpp"
#include "line_programs.hpp"
#include "plane_programs.hpp"
#include "programs/ex4-base/definition.hpp"
#include "sampler/program.hpp"
#include "sampler/run.hpp"

namespace {

constexpr std::uint32_t seed = 12345;
constexpr int points = 64;

double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Seconds per call of body, repeated until a tenth of a second has passed.
template <class Body>
double per_call(Body body) {
  int repeats = 0;
  const double start = thread_seconds();
  double elapsed = 0.0;
  do {
    body();
    ++repeats;
    elapsed = thread_seconds() - start;
  } while (elapsed < 0.1);
  return elapsed / repeats;
}

volatile double sink;

// ns per term of the exact g and of the library calls of its terms, at the points.
template <class Model>
std::pair<double, double> per_term(const typename Model::Scale& scale, const core::Settings& s, int nn,
                                   const std::vector<std::array<double, Model::dimension>>& at) {
  constexpr core::Kernel K = Model::kernel;
  double exact = 0.0;
  double floor = 0.0;
  std::vector<double> scratch(nn);
  for (const auto& x : at) {
    exact += per_call([&] { sink = scale.g_live(nn, x, scratch); });
    // one term per run of equal states, as the exact g forms them
    const auto& r = scale.record();
    std::vector<double> d2, u;
    for (int run = 0; run < r.runs_below(nn); ++run) {
      const int ii = r.runs()[run].start;
      if constexpr (Model::dimension == 2) {
        d2.push_back(core::sq(x[1] - r.x(1)[ii]) + core::sq(x[0] - r.x(0)[ii]));
        u.push_back(core::quotient(std::pow(d2.back(), 0.5), s.bn));
      } else {
        u.push_back(core::quotient(std::fabs(x[0] - r.x()[ii]), s.bn));
      }
    }
    floor += per_call([&] {
      double sum = 0.0;
      for (const double v : d2) sum += std::pow(v, 0.5);
      for (const double v : u) sum += K(s, v);
      sink = sum;
    });
  }
  const double terms = static_cast<double>(at.size()) * nn;
  return {1e9 * exact / terms, 1e9 * floor / terms};
}

template <class Definition>
void measure(const std::string& name) {
  using Model = typename Definition::Model;
  const auto& e = Definition::experiment;
  const core::ProcessorClock& clock = core::workstation_clock;
  core::Rand48 generator;
  core::seedrand(generator, seed);
  sampler::Run<Model> run(e, generator);
  double adaptation = 0.0;
  std::int64_t chain_ticks = 0;
  std::int64_t accepted = 0;
  std::vector<std::array<double, Model::dimension>> at;
  bench::without_console([&] {
    const double start = thread_seconds();
    run.adapt();
    adaptation = thread_seconds() - start;
    run.chains(clock, [&](int k, const auto& chain, std::int64_t ticks) {
      chain_ticks += ticks;
      accepted += chain.accepted;
      if (k == 0)
        for (int p = 0; p < points; ++p) {
          std::array<double, Model::dimension> x;
          for (int c = 0; c < Model::dimension; ++c) x[c] = chain.states[c][p * (e.sizes.chain_length / points)];
          at.push_back(x);
        }
    });
  });
  const double chains = clock.seconds(0, chain_ticks);
  const int N = e.sizes.iterations;
  const int nn = run.nn();
  const auto [exact_ns, floor_ns] = per_term<Model>(run.scale(), e.settings, nn, at);
  const double adaptation_terms = 0.5 * N * (N - 1.0) + (N - 1.0);
  const double walks = e.sizes.chains + static_cast<double>(accepted) + static_cast<double>(run.decisions().exact);
  const double chain_terms = walks * nn;
  std::printf("%-14s %-11s %9.3f %12.4g %8.2f %8.2f %9.3f %6.2f %s\n", name.c_str(), "adaptation", adaptation,
              adaptation_terms, exact_ns, floor_ns, 1e-9 * adaptation_terms * floor_ns,
              adaptation / (1e-9 * adaptation_terms * floor_ns), "-");
  std::printf("%-14s %-11s %9.3f %12.4g %8.2f %8.2f %9.3f %6.2f %5.1f%%\n", name.c_str(), "chains", chains,
              chain_terms, exact_ns, floor_ns, 1e-9 * chain_terms * floor_ns,
              chains / (1e-9 * chain_terms * floor_ns), 100.0 * 1e-9 * chain_terms * exact_ns / chains);
  std::fflush(stdout);
}

// Wall microseconds per exact g of ex4-base's record over nn terms, on teams of 1 to
// the threads available, at points of the planar grid's window: where one more thread
// pays for waking and joining it. The team of a live g is one thread per
// core::terms_per_thread terms.
void teams() {
  using Model = ex4_base::Definition::Model;
  const auto& e = ex4_base::Definition::experiment;
  const Model::Scale scale = bench::adapted_scale<Model>(e, seed);
  const int most = std::min(8, omp_get_num_procs());
  const std::vector<int> sizes{1000, 2500, 5000, 9999};
  std::printf("\n# the live g of ex4-base's record on a team, wall microseconds per g (%d processors)\n",
              omp_get_num_procs());
  std::printf("%-6s", "team");
  for (const int nn : sizes) std::printf(" %9s", ("nn=" + std::to_string(nn)).c_str());
  std::printf("\n");
  std::vector<double> scratch(e.sizes.iterations);
  for (int team = 1; team <= most; ++team) {
    omp_set_num_threads(team);
    std::printf("%-6d", team);
    for (const int nn : sizes) {
      int calls = 0;
      const auto start = std::chrono::steady_clock::now();
      double elapsed = 0.0;
      do {
        const double a = -3.0 + 0.01 * (calls % 600);
        sink = scale.g_threaded(nn, a, 1.0, scratch, 1);
        ++calls;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      } while (elapsed < 0.3);
      std::printf(" %9.1f", 1e6 * elapsed / calls);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  omp_set_num_threads(1);
}

// The programs of programs/list whose chains walk the record (a live scale), in the
// list's order, planar first.
struct Measured {
  std::string name;
  void (*measure)(const std::string&);
};

std::vector<Measured> live_scale_programs() {
  std::vector<Measured> programs;
  const auto add = [&]<class Definition>(std::string_view name) {
    if (Definition::experiment.sampling == sampler::SamplingScale::live)
      programs.push_back({std::string(name), measure<Definition>});
  };
  program_list::each_plane_program(add);
  program_list::each_line_program(add);
  return programs;
}

}  // namespace

int main(int argc, char** argv) {
  omp_set_num_threads(1);
  const std::vector<Measured> programs = live_scale_programs();
  std::vector<std::string> chosen(argv + 1, argv + argc);
  if (chosen.empty())
    for (const Measured& program : programs) chosen.push_back(program.name);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "exact-walks";
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  std::printf("# seed %u, one thread; ns per term at %d chain states over the whole record\n", seed, points);
  std::printf("%-14s %-11s %9s %12s %8s %8s %9s %6s %s\n", "program", "phase", "cost s", "exact terms",
              "ns/term", "floor ns", "floor s", "ratio", "walks' share");
  for (const std::string& name : chosen) {
    if (name == "teams") {
      teams();
      continue;
    }
    const auto program = std::find_if(programs.begin(), programs.end(),
                                      [&](const Measured& p) { return p.name == name; });
    if (program == programs.end()) {
      std::fprintf(stderr, "exact-walks: no exact walks measured for %s\n", name.c_str());
      return 2;
    }
    program->measure(name);
  }
  return 0;
}
