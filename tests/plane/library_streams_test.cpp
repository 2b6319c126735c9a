// ex4-run4 draws from the C library's drand48, whose state is hidden; its production
// chains run side by side, each on an erand48 stream jumped to where the chain starts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "core/rand48.hpp"
#include "programs/ex4-run4/definition.hpp"
#include "sampler/experiment.hpp"

namespace {

// Each chain's start (and the estimates' start after the last chain), counted in draws
// from the end of the adaptation run (two uniforms per normal coordinate and one per
// accept test in each iteration): the stream jumped there gives the same doubles as the
// library's drand48 called that many times, and jumping leaves the library's state alone.
TEST(LibraryStreams, EachChainStartsWhereThatManyDrand48CallsLeaveTheLibrary) {
  const sampler::Experiment<2>& e = ex4_run4::Definition::experiment;
  const std::uint64_t adaptation = static_cast<std::uint64_t>(e.sizes.iterations) * 5;
  const std::uint64_t chain = sampler::chain_draws<2>(e.sizes);
  ASSERT_EQ(chain, 2 + 99999u * 5);
  for (const std::uint32_t seed : {1u, 12345u}) {
    core::LibraryRand48 library;
    core::seedrand(library, seed);
    for (std::uint64_t k = 0; k < adaptation; ++k) (void)::drand48();
    const core::LibraryStream after_adaptation = library.stream_after(0);
    std::uint64_t called = 0;
    for (int k = 0; k <= e.sizes.chains; ++k) {
      core::LibraryStream jumped = after_adaptation.stream_after(k * chain);
      for (; called < k * chain; ++called) (void)::drand48();
      EXPECT_EQ(library.stream_after(0).state(), jumped.state()) << "seed " << seed << ", chain " << k + 1;
      for (int draw = 0; draw < 4; ++draw, ++called)
        ASSERT_EQ(jumped.drand48(), ::drand48()) << "seed " << seed << ", chain " << k + 1 << ", draw " << draw;
    }
  }
}

}  // namespace
