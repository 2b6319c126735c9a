#pragma once

#include <nlohmann/json.hpp>

#include "sampler/description.hpp"

// The description as a JSON object, for the sampler's own writers (--describe and the run
// record), which alone link the JSON library.
namespace sampler {

nlohmann::ordered_json description_json(const ExperimentDescription& description);

}  // namespace sampler
