// Jobs side by side: each job runs once, on its team, and is delivered in order; the
// threads the jobs hold at once never exceed side_by_side_threads, the number that a
// run tries before its first file; a job thread that cannot be started ends the process with
// status 5 once the jobs started before it are delivered.
#include <gtest/gtest.h>
#include <omp.h>
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "sampler/side_by_side.hpp"

namespace {

struct Shape {
  int count;
  int processors;
  int max_team;
};

// Teams of one thread, even shares, the last jobs taking every processor, and more
// processors than jobs.
const Shape shapes[] = {{7, 4, 3}, {5, 15, 5}, {5, 15, 1}, {12, 2, 2}, {3, 8, 8}, {1, 3, 2}};

TEST(SideBySide, EveryJobOnceOnItsTeamDeliveredInOrderWithinTheThreadsTried) {
  for (const Shape& s : shapes) {
    std::mutex mutex;
    std::vector<int> runs(s.count, 0);
    std::vector<int> teams(s.count, 0);
    std::vector<int> delivered;
    int holding = 0;
    int most = 0;
    sampler::side_by_side(
        s.count, s.processors, s.max_team, core::desktop_clock, "test job",
        [&](int k) {
          const int team = omp_get_max_threads();
          {
            std::lock_guard lock(mutex);
            ++runs[k];
            teams[k] = team;
            holding += team;
            most = std::max(most, holding);
          }
          // Long enough for the jobs that may run at once to meet.
          volatile double sink = 0;
          for (int i = 0; i < 2000000; ++i) sink = sink + i;
          std::lock_guard lock(mutex);
          holding -= team;
        },
        [&](int k, std::int64_t) { delivered.push_back(k); });
    const std::string shape = std::to_string(s.count) + " jobs, " + std::to_string(s.processors) + " processors";
    std::vector<int> in_order(s.count);
    for (int k = 0; k < s.count; ++k) {
      in_order[k] = k;
      EXPECT_EQ(runs[k], 1) << shape << ", job " << k;
      EXPECT_EQ(teams[k], sampler::side_by_side_team(k, s.count, s.processors, s.max_team)) << shape << ", job " << k;
    }
    EXPECT_EQ(delivered, in_order) << shape;
    EXPECT_LE(most, sampler::side_by_side_threads(s.count, s.processors, s.max_team)) << shape;
  }
}

// The threads' stacks are made large and the address space just large enough for one
// of them beside the process (and a thread's heap of the C library): the first job
// starts, the second cannot, and the first is delivered before the process ends.
TEST(SideBySideDeathTest, AThreadThatCannotStartEndsTheRunAfterTheJobsBeforeIt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit a limited address space";
#endif
  constexpr std::size_t stack = std::size_t{512} << 20;
  const auto run = [] {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack);
    pthread_setattr_default_np(&attributes);
    std::ifstream status("/proc/self/status");
    std::uint64_t kib = 0;
    for (std::string word; status >> word;)
      if (word == "VmSize:") status >> kib;
    const rlim_t bytes = kib * 1024 + stack + (std::size_t{256} << 20);
    const rlimit limit{.rlim_cur = bytes, .rlim_max = bytes};
    setrlimit(RLIMIT_AS, &limit);
    sampler::side_by_side(
        3, 2, 1, core::desktop_clock, "test job", [](int) {},
        [](int k, std::int64_t) { std::fprintf(stderr, "delivered %d\n", k); });
    std::exit(0);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(5),
              "^delivered 0\nUnable to start the thread of test job 2: the system refused to create a thread "
              "\\(OMP_NUM_THREADS sets fewer\\)\\.\n$");
}

}  // namespace
