#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

struct ProcessResult {
  int exit_status = -1;  // the exit status, or 128 + signal number
  std::string standard_output;
  std::string standard_error;
};

struct ProcessOptions {
  std::filesystem::path working_directory;
  std::vector<std::string> environment;  // extra NAME=VALUE entries
  bool as_unprivileged_user = false;     // run through setpriv as nobody:nogroup
  // Standard output: captured when empty, else written into this file (created or
  // emptied; /dev/full for one that takes no byte).
  std::filesystem::path standard_output = {};
  bool close_standard_output = false;  // started with descriptor 1 closed
  // The limit of the address space in KiB, as `ulimit -v` sets it; 0 for none.
  std::uint64_t address_space_kib = 0;
  // The stack size of the main thread and the default of every other, in KiB, as
  // `ulimit -s` sets it; 0 to keep the caller's.
  std::uint64_t stack_kib = 0;
};

// Runs the executable with the arguments, waits for it and captures both streams (the
// output as the options say). Only descriptors 0 to 2 are open in the executable.
ProcessResult run_process(const std::filesystem::path& executable,
                          const std::vector<std::string>& arguments, const ProcessOptions& options);

// The path of a built program by name.
std::filesystem::path program_path(const std::string& name);

// Runs a built program in a directory.
ProcessResult run_program(const std::string& name, const std::vector<std::string>& arguments,
                          const std::filesystem::path& directory,
                          const std::vector<std::string>& environment = {});

// Runs the program with the arguments, and with them and --exact, in fresh directories, and
// checks (with gtest assertions) that both succeed with the same console, standard error
// and file names, and the same bytes in every file but for the timing lines.
void expect_same_with_and_without_exact(const std::string& name, const std::vector<std::string>& arguments);

}  // namespace test_support
