// An OpenMP tool that records, for every parallel region a program enters, how often it
// was entered and the largest team that ran it, and writes one line per region when the
// program ends: "MODULE OFFSET ENTERED LARGEST", OFFSET the address of the region's call
// site in MODULE (for addr2line). The file is $TEAM_SIZES_REPORT. The race-detection
// tool named in $TEAM_SIZES_CLIENT_TOOLS runs beside it and sees every event as if alone.
#define CLIENT_TOOL_LIBRARIES_VAR "TEAM_SIZES_CLIENT_TOOLS"
#include <ompt-multiplex.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

struct Region {
  long entered = 0;
  unsigned largest = 0;
};

std::mutex regions_mutex;
std::map<const void*, Region> regions;

void on_parallel_begin(ompt_data_t*, const ompt_frame_t*, ompt_data_t* parallel, unsigned, int,
                       const void* codeptr) {
  parallel->ptr = const_cast<void*>(codeptr);
}

// The team's size is known to its implicit tasks; the first member's counts the region.
void on_implicit_task(ompt_scope_endpoint_t endpoint, ompt_data_t* parallel, ompt_data_t*,
                      unsigned team, unsigned index, int flags) {
  if (endpoint != ompt_scope_begin || (flags & ompt_task_initial) || index != 0 || !parallel)
    return;
  const std::lock_guard lock(regions_mutex);
  Region& region = regions[parallel->ptr];
  ++region.entered;
  region.largest = std::max(region.largest, team);
}

int initialize(ompt_function_lookup_t lookup, int, ompt_data_t*) {
  const auto set_callback = reinterpret_cast<ompt_set_callback_t>(lookup("ompt_set_callback"));
  set_callback(ompt_callback_parallel_begin, reinterpret_cast<ompt_callback_t>(&on_parallel_begin));
  set_callback(ompt_callback_implicit_task, reinterpret_cast<ompt_callback_t>(&on_implicit_task));
  return 1;
}

void finalize(ompt_data_t*) {
  const char* path = std::getenv("TEAM_SIZES_REPORT");
  std::FILE* report = path ? std::fopen(path, "w") : nullptr;
  if (!report) return;
  for (const auto& [codeptr, region] : regions) {
    Dl_info info{};
    if (!dladdr(codeptr, &info) || !info.dli_fname) continue;
    // The return address follows the call; one byte back lies within it.
    const auto offset = reinterpret_cast<std::uintptr_t>(codeptr) -
                        reinterpret_cast<std::uintptr_t>(info.dli_fbase) - 1;
    std::fprintf(report, "%s %#jx %ld %u\n", info.dli_fname, static_cast<std::uintmax_t>(offset),
                 region.entered, region.largest);
  }
  std::fclose(report);
}

}  // namespace

extern "C" ompt_start_tool_result_t* ompt_start_tool(unsigned, const char*) {
  static ompt_start_tool_result_t result{&initialize, &finalize, {0}};
  return &result;
}
