#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace test_support {

// A fresh empty directory under the system's temporary directory, removed with the object.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  ~TemporaryDirectory();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Makes the directory the process's working directory for the object's lifetime.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& directory);
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  ~WorkingDirectory();

 private:
  std::filesystem::path previous_;
};

std::string read_file(const std::filesystem::path& path);
std::vector<std::string> split_lines(const std::string& text);  // without the line ends
std::set<std::string> file_names(const std::filesystem::path& directory);

// The text with every line that reports a processor time ("it takes ... seconds")
// removed, so two runs with the same seed compare equal.
std::string without_timing_lines(const std::string& text);

// Checks (with gtest assertions) that two folders hold the same file names and the same
// bytes in every file, the timing lines of the run report "out" aside.
void expect_same_files(const std::filesystem::path& actual, const std::filesystem::path& expected);

// A program's name as a test case name: GoogleTest allows no '-'.
std::string test_name(std::string program);

// The vectors of an R-vector file by name: every "NAME=c(" or "NAME = c(" at the start
// of a line opens one, its values separated by "," and closed by ")". Lines outside the
// vectors (plot commands) are skipped.
std::map<std::string, std::vector<double>> read_r_vectors(const std::filesystem::path& path);

}  // namespace test_support
