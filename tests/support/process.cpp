/*
 * Runs programs as child processes and hands back their exit status and output. run_process does
 * the work: the parent prepares the command and a capture directory, the child sets up its
 * descriptors, environment and limits and then executes, and the parent waits and reads the
 * captured files. run_program adds the path of a built program, and the last function compares two
 * such runs.
 */
#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/files.hpp"

namespace test_support {

ProcessResult run_process(const std::filesystem::path& executable,
                          const std::vector<std::string>& arguments, const ProcessOptions& options) {
  // Lives until the captured files have been read. The child leaves by execv or _exit, neither of
  // which runs destructors, so only the parent removes the directory.
  TemporaryDirectory capture;
  const auto out_path = capture.path() / "stdout";
  const auto err_path = capture.path() / "stderr";

  std::vector<std::string> command;
  if (options.as_unprivileged_user) {
    // The "--" ends setpriv's own options, so the executable's arguments are not taken for them.
    command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  command.push_back(executable.string());
  command.insert(command.end(), arguments.begin(), arguments.end());

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // This comes before the opens and execv, so a relative output file or executable path is
    // resolved in the new working directory. Failures in the child use _exit, which does not flush
    // stdio buffers inherited from the parent: 126 for failed preparation, 127 for a failed execv.
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) _exit(126);
    const auto& out_file = options.standard_output.empty() ? out_path : options.standard_output;
    // Opened before setpriv changes the user, so an unprivileged program can still write to files
    // in the private capture directory.
    const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(126);
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    // The originals are closed once duplicated, but a descriptor that already was 0, 1 or 2 has to
    // stay.
    for (const int opened : {in, out, err})
      if (opened > 2) close(opened);
    if (options.close_standard_output) close(1);
    // putenv keeps the pointer instead of copying; the strings in options last until execv
    // replaces the process image.
    for (const auto& entry : options.environment) putenv(const_cast<char*>(entry.c_str()));
    if (options.address_space_kib != 0) {
      // Both limits persist across execv; 1024 KiB becomes 1048576 bytes.
      const rlim_t bytes = options.address_space_kib * 1024;
      const rlimit limit{.rlim_cur = bytes, .rlim_max = bytes};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    if (options.stack_kib != 0) {
      const rlim_t bytes = options.stack_kib * 1024;
      const rlimit limit{.rlim_cur = bytes, .rlim_max = bytes};
      if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(126);
    }
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ProcessResult result;
  // A program killed by SIGSEGV, signal 11, reports 139.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (options.standard_output.empty()) result.standard_output = read_file(out_path);
  result.standard_error = read_file(err_path);
  return result;
}

std::filesystem::path program_path(const std::string& name) {
  return std::filesystem::path(PROGRAM_DIR) / name;
}

ProcessResult run_program(const std::string& name, const std::vector<std::string>& arguments,
                          const std::filesystem::path& directory,
                          const std::vector<std::string>& environment) {
  return run_process(program_path(name), arguments,
                     ProcessOptions{.working_directory = directory, .environment = environment});
}

// Separate directories keep the second run from overwriting the first one's files. A failed run
// ends the check at once and shows its standard error.
void expect_same_with_and_without_exact(const std::string& name, const std::vector<std::string>& arguments) {
  TemporaryDirectory certified;
  TemporaryDirectory exact;
  const ProcessResult fast = run_program(name, arguments, certified.path());
  ASSERT_EQ(fast.exit_status, 0) << fast.standard_error;
  std::vector<std::string> plain_arguments = arguments;
  plain_arguments.push_back("--exact");
  const ProcessResult plain = run_program(name, plain_arguments, exact.path());
  ASSERT_EQ(plain.exit_status, 0) << plain.standard_error;
  EXPECT_EQ(fast.standard_output, plain.standard_output);
  EXPECT_EQ(fast.standard_error, plain.standard_error);
  expect_same_files(certified.path(), exact.path());
}

}  // namespace test_support
