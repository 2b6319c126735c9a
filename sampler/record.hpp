#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sampler/targets.hpp"

// The run record run.json: what a run ran with, so that it can be repeated and its files
// told apart. Written when the run starts, marked incomplete, and rewritten complete as
// the run's last act; a folder whose record is incomplete holds an interrupted or failed
// run. The record is metadata: result files are compared without it.
namespace sampler {

// A setting of the run and its value.
struct SettingValue {
  std::string name;
  double value = 0.0;
  bool whole = false;  // a count or a grid bound, recorded as an integer
};

struct RunDescription {
  std::string program;
  std::uint32_t seed = 0;
  bool seed_given = false;  // from --seed; else from the time of day
  std::string scale;        // as --scale names it
  std::vector<SettingValue> settings;  // every setting of the program
  std::vector<std::pair<std::string, std::string>> overrides;  // --set, as given
  bool exact = false;
  int threads = 1;
  targets::Description target;            // the model's own, or the one of --target
  // With --target, how much of it the run's windows hold; nothing for the model's own.
  std::optional<targets::Coverage> window;
};

class RunRecord {
 public:
  // Writes run.json with "complete": false.
  explicit RunRecord(RunDescription description);
  // Rewrites run.json with "complete": true and the time the run ended.
  void complete();

  const std::string& run_id() const { return run_id_; }

 private:
  void write(bool complete, const std::string& finished) const;

  RunDescription description_;
  std::string run_id_;
  std::string started_;
};

}  // namespace sampler
