#pragma once

namespace sampler {

// The commit the build was configured from (git describe, "-dirty" with changes), or
// "unknown" outside a repository.
extern const char* const build_version;
// The build type, the compiler and the flags that decide the doubles.
extern const char* const build_options;

}  // namespace sampler
