#include "sampler/record.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

#include <nlohmann/json.hpp>

#include "core/output.hpp"
#include "sampler/build_info.hpp"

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
  const std::uint64_t bits = (static_cast<std::uint64_t>(device()) << 32) | device();
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

}  // namespace

RunRecord::RunRecord(RunDescription description)
    : description_(std::move(description)), run_id_(random_identity()), started_(utc_now()) {
  write(false, "");
}

void RunRecord::complete() { write(true, utc_now()); }

void RunRecord::write(bool complete, const std::string& finished) const {
  using json = nlohmann::ordered_json;
  json settings = json::object();
  for (const SettingValue& s : description_.settings)
    settings[s.name] = s.whole ? json(static_cast<long long>(s.value)) : json(s.value);
  json overrides = json::object();
  for (const auto& [name, value] : description_.overrides) overrides[name] = value;
  const auto optional = [](const std::optional<double>& value) { return value ? json(*value) : json(nullptr); };
  json parameters = json::object();
  for (const auto& [name, value] : description_.target.parameters) parameters[name] = value;
  json coordinates = json::array();
  for (const targets::Moments& m : description_.target.coordinates)
    coordinates.push_back({{"mean", optional(m.mean)}, {"sd", optional(m.sd)}});
  const json target{{"name", description_.target.name}, {"parameters", parameters}, {"coordinates", coordinates}};
  json window = nullptr;
  if (const std::optional<targets::Coverage>& c = description_.window)
    window = {{"table", optional(c->table)}, {"grid", optional(c->grid)}, {"covers", c->covers()}};
  const json record{
      {"run_id", run_id_},
      {"complete", complete},
      {"program", description_.program},
      {"seed", description_.seed},
      {"seed_source", description_.seed_given ? "--seed" : "time of day"},
      {"scale", description_.scale},
      {"target", target},
      {"window", window},
      {"settings", settings},
      {"overrides", overrides},
      {"evaluation", description_.exact ? "exact" : "certified"},
      {"threads", description_.threads},
      {"build", {{"version", build_version}, {"options", build_options}}},
      {"started", started_},
      {"finished", complete ? json(finished) : json(nullptr)},
  };
  core::OutputFile file("run.json");
  file.text(record.dump(2) + "\n");
  file.close();
}

}  // namespace sampler
