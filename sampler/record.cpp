/*
 * Builds the JSON record of a run and writes it to run.json from the same stored members each
 * time. The constructor fixes the identity and start time, then writes at once; complete() writes
 * the whole document again. Both versions therefore share run_id and started, and differ in
 * complete and finished alone.
 */
#include "sampler/record.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

#include <nlohmann/json.hpp>

#include "core/output.hpp"
#include "core/version.hpp"
#include "sampler/build_info.hpp"
#include "sampler/description_json.hpp"

namespace sampler {

namespace {

// The time of day in UTC, to the second, as 2026-12-31T14:05:09Z.
std::string utc_now() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// 64 bits from the system's entropy source, as 16 hexadecimal digits.
std::string random_identity() {
  std::random_device device;
  // The cast must come before the shift, as shifting a 32-bit value by 32 is undefined; one draw
  // fills the high half, the other the low.
  const std::uint64_t bits = (static_cast<std::uint64_t>(device()) << 32) | device();
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

}  // namespace

RunRecord::RunRecord(ExperimentDescription description, RunFacts facts)
    : description_(std::move(description)), facts_(std::move(facts)), run_id_(random_identity()), started_(utc_now()) {
  write(false, "");
}

void RunRecord::complete() { write(true, utc_now()); }

void RunRecord::write(bool complete, const std::string& finished) const {
  using json = nlohmann::ordered_json;
  json overrides = json::object();
  for (const auto& [name, value] : facts_.overrides) overrides[name] = value;
  json record{{"run_id", run_id_}, {"complete", complete}};
  const json description = description_json(description_);
  // The description's keys join the top level in their own order, since ordered_json keeps
  // insertion order; a key assigned again below would keep its place but take the new value.
  for (const auto& [key, value] : description.items()) record[key] = value;
  record["seed"] = facts_.seed;
  record["seed_source"] = facts_.seed_given ? "--seed" : "time of day";
  record["overrides"] = overrides;
  record["evaluation"] = facts_.exact ? "exact" : "certified";
  record["threads"] = facts_.threads;
  record["build"] = {{"project_version", core::project_version}, {"version", build_version}, {"options", build_options}};
  record["started"] = started_;
  // Null while the run is incomplete, whatever finished holds.
  record["finished"] = complete ? json(finished) : json(nullptr);
  core::OutputFile file("run.json");
  file.text(record.dump(2) + "\n");
  file.close();
}

}  // namespace sampler
