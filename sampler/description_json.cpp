/*
 * Turns an experiment description into an ordered JSON object and that object into text. The
 * nested blocks are formed first and then joined in the order they are printed, since ordered_json
 * keeps insertion order. A part the run does not have becomes null, so its key stays present.
 */
#include "sampler/description_json.hpp"

namespace sampler {

namespace {

using json = nlohmann::ordered_json;

json optional(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

// A count or a grid bound as an integer, any other value as a double.
json number(double value, bool whole) { return whole ? json(static_cast<long long>(value)) : json(value); }

}  // namespace

json description_json(const ExperimentDescription& d) {
  // Starts as an explicit object, so a target without parameters gives {} and not null.
  json parameters = json::object();
  for (const auto& [name, value] : d.target.parameters) parameters[name] = value;
  json coordinates = json::array();
  for (const targets::Moments& m : d.target.coordinates)
    coordinates.push_back({{"mean", optional(m.mean)}, {"sd", optional(m.sd)}});
  const json target{{"name", d.target.name},
                    {"parameters", parameters},
                    {"coordinates", coordinates},
                    {"defined", d.defined_target}};
  json window = nullptr;
  if (d.window) window = {{"table", optional(d.window->table)}, {"grid", optional(d.window->grid)}, {"covers", d.window->covers()}};
  // Keyed by name in the order of the description's settings. A whole setting prints as an
  // integer, 5 and not 5.0.
  json settings = json::object();
  for (const SettingDescription& s : d.settings)
    settings[s.name] = {{"value", number(s.value, s.whole)},
                        {"defined", number(s.defined, s.whole)},
                        {"whole", s.whole},
                        {"lowest", number(s.lowest, s.whole)},
                        {"highest", number(s.highest, s.whole)},
                        {"lowest_excluded", s.lowest_excluded}};
  const json sizes{{"iterations", d.sizes.iterations},
                   {"chains", d.sizes.chains},
                   {"chain_length", d.sizes.chain_length},
                   {"trials", d.sizes.trials},
                   {"memory_gib", d.sizes.memory_gib},
                   {"memory_bytes", d.memory.total()},
                   {"memory", {{"base", MemoryEstimate::base},
                               {"chains", d.memory.chains},
                               {"record", d.memory.record},
                               {"table", d.memory.table},
                               {"grid", d.memory.grid},
                               {"trials", d.memory.trials}}},
                   {"adaptation_kernel_terms", d.kernel_terms}};
  json table = nullptr;
  if (d.table) {
    json extent = json::array();
    // One grid serves every axis, so each dimension gets the same pair. With origin -50, spacing
    // 0.01 and 10000 cells it is [-50, 50], the upper bound lying outside the table.
    for (int k = 0; k < d.dimension; ++k) extent.push_back({d.table->point(0), d.table->point(d.table->cells)});
    table = {{"origin", d.table->origin}, {"spacing", d.table->spacing}, {"cells", d.table->cells}, {"window", extent}};
  }
  json grid = nullptr;
  if (!d.axes.empty()) {
    json axes = json::array();
    // The number of grid points is the product over the axes: two axes of 900 points give 810000.
    // long long holds products beyond the range of int.
    long long values = 1;
    for (const AxisDescription& a : d.axes) {
      axes.push_back({{"first", a.first}, {"spacing", a.spacing}, {"points", a.points}, {"last", a.last}});
      values *= a.points;
    }
    grid = {{"source", d.curves}, {"axes", axes}, {"values", values}};
  }
  // An explicit array, so that no report points give [] and not null.
  json points = json::array();
  for (const std::vector<double>& p : d.report_points) points.push_back(p);
  // The braces form an object only because each entry is a pair that starts with a string; any
  // other entry would turn the whole into an array.
  return {
      {"schema", description_schema},
      {"program", d.program},
      {"dimension", d.dimension},
      {"target", target},
      {"window", window},
      {"scale", d.scale},
      {"fixed_scale", optional(d.fixed_scale)},
      {"settings", settings},
      {"sizes", sizes},
      {"table", table},
      {"grid", grid},
      {"sampling", d.sampling},
      {"files", d.files},
      {"report", {{"points", points}, {"estimate", d.estimate}, {"timings", d.timings}}},
  };
}

std::string description_text(const ExperimentDescription& description) {
  // dump writes a NaN or infinite double as null and throws on a string that is not valid UTF-8.
  return description_json(description).dump(2) + "\n";
}

}  // namespace sampler
