#pragma once

#include <omp.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/clock.hpp"
#include "core/output.hpp"

namespace sampler {

// The processor clocks of a team of `threads` OpenMP threads of the calling thread, which
// it leads. OpenMP keeps a thread's pool as long as its teams keep their size (a smaller
// team releases the extra threads), so the clocks cover every thread of the later teams
// of that size, and of a single thread, that it leads. A single thread is the caller alone,
// and opens no parallel region.
inline std::vector<clockid_t> team_clocks(int threads) {
  std::vector<clockid_t> clocks;
  if (threads == 1) {
    clockid_t clock{};
    pthread_getcpuclockid(pthread_self(), &clock);
    clocks.push_back(clock);
    return clocks;
  }
#pragma omp parallel num_threads(threads)
  {
    clockid_t clock{};
    pthread_getcpuclockid(pthread_self(), &clock);
#pragma omp critical
    clocks.push_back(clock);
  }
  return clocks;
}

// The team of job k of count side by side on `processors` processors, each team of at
// most max_team (>= 1) threads (side_by_side below).
inline int side_by_side_team(int k, int count, int processors, int max_team) {
  const int workers = std::min(count, std::max(processors, 1));
  return std::clamp(processors / std::min(workers, count - k), 1, max_team);
}

// The most threads that the jobs of side_by_side hold at once, their own threads
// included: the teams of the jobs running at once, which together never take more than
// max(processors, 1), nor more than all the jobs' teams.
inline int side_by_side_threads(int count, int processors, int max_team) {
  long total = 0;
  for (int k = 0; k < count; ++k) total += side_by_side_team(k, count, processors, max_team);
  return static_cast<int>(std::min<long>(total, std::max(processors, 1)));
}

// Jobs 0 to count - 1, independent of one another, side by side on `processors`
// processors, at most workers = min(count, processors) at once. Job k gets a team of
//   team(k) = clamp(processors / min(workers, count - k), 1, max_team)
// threads (its own OpenMP thread count) and starts, in order, once that many processors
// are free: while at least as many jobs remain as there are workers, each has an equal
// share; the last few share out all the processors, so none idles while the others
// finish. Every parallel region of a job must use its whole team or one thread, which
// keeps its team's threads, and the job's processor time is theirs alone.
//
// Each job runs on a thread of its own, started here on the calling thread, which goes
// on only once the job's team stands; a job's processors are free again once its thread
// has ended. So every thread of the jobs is started while this thread waits for it, and
// never while deliver writes, and at most side_by_side_threads(count, processors,
// max_team) of them stand at once. A job thread that cannot be started ends the process
// with status 5 (core::fail) once the jobs started before it are done and delivered;
// an OpenMP team that cannot be started ends it from within the runtime (status 5, see
// core/program.hpp) while this thread waits.
//
// work(k) runs job k on its team. deliver(k, ticks) is called on this thread for k = 0,
// 1, ... in turn, as soon as job k is done, with the processor ticks of the threads that
// ran it; later jobs go on meanwhile. It may end the process.
template <class Work, class Deliver>
void side_by_side(int count, int processors, int max_team, const core::ProcessorClock& clock, std::string_view job,
                  Work work, Deliver deliver) {
  if (count <= 0) return;
  const int workers = std::min(count, std::max(processors, 1));
  std::vector<int> teams(count);
  for (int k = 0; k < count; ++k) teams[k] = side_by_side_team(k, count, processors, max_team);

  std::mutex mutex;
  std::condition_variable changed;
  int standing = -1;          // the last job whose team stands
  std::vector<int> finished;  // jobs whose work is done, their threads ending
  std::vector<std::thread> threads(count);
  std::vector<std::int64_t> ticks(count, 0);
  const auto run_job = [&](int k) {
    omp_set_num_threads(teams[k]);
    const std::vector<clockid_t> clocks = team_clocks(teams[k]);
    {
      std::lock_guard lock(mutex);
      standing = k;
    }
    changed.notify_all();
    const std::int64_t start = clock.clock(clocks);
    work(k);
    ticks[k] = clock.clock(clocks) - start;
    {
      std::lock_guard lock(mutex);
      finished.push_back(k);
    }
    changed.notify_all();
  };

  // Kept by this thread alone: the jobs started, ended (their threads joined) and
  // delivered, the threads not yet joined and the processors of their teams.
  int started = 0;
  int delivered = 0;
  int running = 0;
  int in_use = 0;
  std::vector<char> ended(count, 0);
  bool refused = false;
  while (delivered < count) {
    if (!refused && started < count && running < workers &&
        (in_use == 0 || in_use + teams[started] <= processors)) {
      const int k = started;
      try {
        threads[k] = std::thread(run_job, k);
      } catch (const std::system_error&) {
        refused = true;
        continue;
      }
      ++started;
      ++running;
      in_use += teams[k];
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return standing == k; });
      continue;
    }
    if (ended[delivered]) {
      deliver(delivered, ticks[delivered]);
      ++delivered;
      continue;
    }
    if (refused && running == 0)
      core::fail(core::exit_thread_start, "Unable to start the thread of " + std::string(job) + " " +
                                              std::to_string(started + 1) +
                                              ": the system refused to create a thread (OMP_NUM_THREADS sets "
                                              "fewer).\n");
    std::vector<int> done;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return !finished.empty(); });
      done.swap(finished);
    }
    for (const int k : done) {
      threads[k].join();
      ended[k] = 1;
      --running;
      in_use -= teams[k];
    }
  }
}

}  // namespace sampler
