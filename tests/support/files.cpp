/*
 * Gives tests scratch directories, whole-file reading and comparison of output folders. The two
 * directory classes tie a change of outside state to an object's lifetime. The text helpers build
 * on one another: read_file feeds the R-vector parser and the folder comparison, and split_lines
 * feeds the filter that drops timing lines before reports are compared.
 */
#include "tests/support/files.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

TemporaryDirectory::TemporaryDirectory() {
  // mkdtemp overwrites the six X in place, so the pattern has to be a writable string, which
  // afterwards holds the real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "mcmc-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // A test may have taken write permission from the directory, which would stop the removal of its
  // entries, so the owner's rights come back first. Both calls take an error code because a
  // destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// The old directory is read in the initializer, before the change. The working directory belongs
// to the whole process, so nested objects must end in reverse order.
WorkingDirectory::WorkingDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(directory);
}

WorkingDirectory::~WorkingDirectory() { std::filesystem::current_path(previous_); }

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A final newline adds no empty last line, but empty lines inside are kept: "a\n\nb\n" gives "a",
// "", "b", and empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) {
      lines.push_back(text.substr(begin));
      break;
    }
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

std::set<std::string> file_names(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

// Each kept line gets a newline back, so texts that differ only in a missing final newline come
// out equal.
std::string without_timing_lines(const std::string& text) {
  std::string kept;
  for (const auto& line : split_lines(text)) {
    if (line.starts_with("it takes ") && line.find(" seconds to ") != std::string::npos) continue;
    kept += line;
    kept += '\n';
  }
  return kept;
}

// Searches for each "c(", takes the text before it on its line as the name and the text up to the
// next ")" as the values. "x = c(1, 2.5)" has the raw name "x = ", trimmed to "x", and yields 1
// and 2.5. "c()" gives an empty vector, and a name that occurs twice collects both lists in one
// vector.
std::map<std::string, std::vector<double>> read_r_vectors(const std::filesystem::path& path) {
  const std::string text = read_file(path);
  std::map<std::string, std::vector<double>> vectors;
  std::size_t at = 0;
  for (std::size_t open; (open = text.find("c(", at)) != std::string::npos;) {
    const std::size_t line = text.rfind('\n', open);
    std::string name = text.substr(line == std::string::npos ? 0 : line + 1,
                                   open - (line == std::string::npos ? 0 : line + 1));
    while (!name.empty() && (name.back() == ' ' || name.back() == '=')) name.pop_back();
    const std::size_t close = text.find(')', open);
    if (close == std::string::npos) throw std::runtime_error(path.string() + ": vector " + name + " not closed");
    std::vector<double>& values = vectors[name];
    const std::string body = text.substr(open + 2, close - open - 2);
    const char* p = body.c_str();
    while (*p != '\0') {
      char* end = nullptr;
      values.push_back(std::strtod(p, &end));
      // strtod leaves end at p when it converts nothing; without this check the loop would never
      // advance.
      if (end == p) throw std::runtime_error(path.string() + ": not a number in vector " + name);
      p = end;
      while (*p == ',' || *p == '\n' || *p == ' ') ++p;
    }
    at = close + 1;
  }
  return vectors;
}

std::string test_name(std::string program) {
  for (char& c : program)
    if (c == '-') c = '_';
  return program;
}

// The name sets are compared first, and ASSERT_EQ leaves the function on a difference, so the loop
// does not try to read a file that one side lacks. Contents are compared inside EXPECT_TRUE so
// that a failure prints the name, not two whole files.
void expect_same_files(const std::filesystem::path& actual, const std::filesystem::path& expected) {
  const std::set<std::string> names = file_names(expected);
  ASSERT_EQ(file_names(actual), names);
  for (const std::string& name : names) {
    const std::string want = read_file(expected / name);
    const std::string got = read_file(actual / name);
    if (name == "out")
      EXPECT_EQ(without_timing_lines(got), without_timing_lines(want));
    else
      EXPECT_TRUE(got == want) << name << " differs";
  }
}

}  // namespace test_support
