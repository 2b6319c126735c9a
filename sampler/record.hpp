#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sampler/description.hpp"

// The run record run.json: what a run ran with, so that it can be repeated and its files
// told apart. Written when the run starts, marked incomplete, and rewritten complete as
// the run's last act; a folder whose record is incomplete holds an interrupted or failed
// run. The record is metadata: result files are compared without it.
namespace sampler {

// What only the run knows, beside its description.
struct RunFacts {
  std::uint32_t seed = 0;
  bool seed_given = false;  // from --seed; else from the time of day
  std::vector<std::pair<std::string, std::string>> overrides;  // --set, as given
  bool exact = false;
  int threads = 1;
};

class RunRecord {
 public:
  // Writes run.json with "complete": false: the description, then the run's facts.
  RunRecord(ExperimentDescription description, RunFacts facts);
  // Rewrites run.json with "complete": true and the time the run ended.
  void complete();

  const std::string& run_id() const { return run_id_; }

 private:
  void write(bool complete, const std::string& finished) const;

  ExperimentDescription description_;
  RunFacts facts_;
  std::string run_id_;
  std::string started_;
};

}  // namespace sampler
