#pragma once

#include <cstdint>

#include "twodim/experiment.hpp"

namespace literal {

// The two-dimensional run evaluated literally, step by step as written: every g walks
// the record with eta formed by pow at every term, every sigma recomputes g, every
// logaccprob evaluates sigma four times, appsigma scans the cells, one thread, no
// tables, nothing kept between calls. It writes the same files into the current
// directory and the same console lines on standard output as the program would.
void run(const twodim::Experiment& experiment, std::uint32_t seed);

}  // namespace literal
