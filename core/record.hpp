#pragma once

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "core/numeric.hpp"
#include "core/recursion.hpp"
#include "core/settings.hpp"

namespace core {

// The adaptation record of D coordinates: the state at the end of every iteration, its
// sign for g and whether it accepted, one entry per iteration, appended in order. A
// rejected iteration repeats the state before it: a run is a stretch of consecutive
// entries whose D coordinates have the very bits of its first entry's (same_bits), found
// once, as each entry is appended. Every kernel term of an entry in a run reads only the
// entry's coordinates, so g forms it once per run.
template <int D>
class Record {
 public:
  using State = std::array<double, D>;

  // Entries [start, end) hold one state.
  struct Run {
    int start;
    int end;
  };

  explicit Record(int length) : addsign_(length), accept_(length), runs_below_(length + 1, 0) {
    for (std::vector<double>& c : x_) c.resize(length);
    runs_.reserve(length);
  }

  int length() const { return static_cast<int>(addsign_.size()); }
  int size() const { return size_; }  // entries appended so far

  // Coordinate c of every entry (length() of them, the first size() appended).
  std::span<const double> x(int c = 0) const { return x_[c]; }
  State state(int ii) const {
    State s;
    for (int c = 0; c < D; ++c) s[c] = x_[c][ii];
    return s;
  }
  std::span<const int> addsign() const { return addsign_; }
  std::span<const int> accept() const { return accept_; }

  // The runs of the entries appended, in order.
  std::span<const Run> runs() const { return runs_; }
  // The number of runs that start among entries 0 to nn - 1 (nn <= size()).
  int runs_below(int nn) const { return runs_below_[nn]; }
  // The index in runs() of entry ii's run.
  int run_of(int ii) const { return runs_below_[ii + 1] - 1; }
  // Whether entry ii repeats the state of entry ii - 1: it starts no run.
  bool repeats(int ii) const { return runs_below_[ii + 1] == runs_below_[ii]; }

  // Appends entry size(): the state, its sign and whether it accepted.
  void append(const State& x, int addsign, int accept) {
    const int n = size_++;
    bool repeated = n > 0;
    for (int c = 0; c < D; ++c) {
      repeated = repeated && same_bits(x[c], x_[c][n - 1]);
      x_[c][n] = x[c];
    }
    addsign_[n] = addsign;
    accept_[n] = accept;
    if (repeated)
      ++runs_.back().end;
    else
      runs_.push_back(Run{n, n + 1});
    runs_below_[n + 1] = static_cast<int>(runs_.size());
  }

 private:
  std::array<std::vector<double>, D> x_;
  std::vector<int> addsign_;
  std::vector<int> accept_;
  std::vector<Run> runs_;
  std::vector<int> runs_below_;  // runs_below_[nn]: the runs that start below entry nn
  int size_ = 0;
};

// What a learned scale's g reads, grown by one append per adaptation iteration: the
// settings, the step tables of the recursion, whose weight at entry n takes the entry's
// sign, and the record.
template <int D>
class LearnedRecord {
 public:
  LearnedRecord(const Settings& settings, StepTables steps, int length)
      : settings_(settings), steps_(std::move(steps)), record_(length) {}

  const Settings& settings() const { return settings_; }
  const StepTables& steps() const { return steps_; }
  const Record<D>& record() const { return record_; }

  // Appends entry record().size(): the state at the end of that iteration, its sign and
  // whether it accepted; g(nn, ...) reads entries below nn only.
  void append(const typename Record<D>::State& x, int addsign, int accept) {
    steps_.set_sign(record_.size(), addsign);
    record_.append(x, addsign, accept);
  }

 protected:
  Settings settings_;
  StepTables steps_;
  Record<D> record_;
};

}  // namespace core
