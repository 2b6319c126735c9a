#pragma once

#include <omp.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/clock.hpp"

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

// Jobs 0 to count - 1, independent of one another, side by side on `processors`
// processors. A worker thread takes the jobs in order; job k gets a team of
//   clamp(processors / min(workers, count - k), 1, max_team)
// threads (its own OpenMP thread count), and waits until that many processors are free:
// while at least as many jobs remain as there are workers, each has an equal share; the
// last few share out all the processors, so none idles while the others finish. Every
// parallel region of a job must use its whole team or one thread, which keeps its team's
// threads, and the job's processor time is theirs alone.
//
// work(k) runs job k on its team. deliver(k, ticks) is called on this thread for k = 0,
// 1, ... in turn, as soon as job k is done, with the processor ticks of the threads that
// ran it; later jobs go on meanwhile. It may end the process.
template <class Work, class Deliver>
void side_by_side(int count, int processors, int max_team, const core::ProcessorClock& clock, Work work,
                  Deliver deliver) {
  if (count <= 0) return;
  const int workers = std::min(count, std::max(processors, 1));
  std::mutex mutex;
  std::condition_variable changed;
  int next = 0;
  int in_use = 0;
  std::vector<char> done(count, 0);
  std::vector<std::int64_t> ticks(count, 0);

  const auto worker = [&] {
    for (;;) {
      int k = 0;
      int team = 1;
      {
        std::unique_lock lock(mutex);
        if (next == count) return;
        k = next++;
        team = std::clamp(processors / std::min(workers, count - k), 1, max_team);
        changed.wait(lock, [&] { return in_use == 0 || in_use + team <= processors; });
        in_use += team;
      }
      omp_set_num_threads(team);
      const std::vector<clockid_t> clocks = team_clocks(team);
      const std::int64_t start = clock.clock(clocks);
      work(k);
      const std::int64_t used = clock.clock(clocks) - start;
      {
        std::lock_guard lock(mutex);
        in_use -= team;
        done[k] = 1;
        ticks[k] = used;
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) threads.emplace_back(worker);
  for (int k = 0; k < count; ++k) {
    std::int64_t used = 0;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return done[k] != 0; });
      used = ticks[k];
    }
    deliver(k, used);
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace sampler
