#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace core {

// Exit statuses of every program.
inline constexpr int exit_output_failure = 1;   // a result file could not be opened or written
inline constexpr int exit_usage = 2;            // the command line or OMP_NUM_THREADS
inline constexpr int exit_console_failure = 3;  // standard output closed or not writable
inline constexpr int exit_out_of_memory = 4;    // an allocation failed
inline constexpr int exit_thread_start = 5;     // threads not started, or the run ended by the OpenMP runtime

// The one failure path: flushes standard output (so a combined log keeps its order),
// writes the message to standard error and ends the process with the status. (Defined
// with the rest of the ways a program ends, in program.cpp.)
[[noreturn]] void fail(int status, std::string_view message);

// An output file in the current directory, opened for writing as text (created or
// emptied). An open failure ends the program with "Unable to open output file
// 'NAME'.\n"; a failed write or close, a full disk for one, with "Unable to write
// output file 'NAME'.\n". Both exit with status 1 at once; files closed before stay.
// Before the file is opened the console so far is flushed, so that a console that
// cannot be written (status 3) stops the run before it touches another file, and the
// file's buffer is allocated, so that running out of memory (status 4) never leaves an
// emptied file behind.
class OutputFile {
 public:
  explicit OutputFile(std::string name);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  const std::string& name() const { return name_; }

  void text(std::string_view text);
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // One R-vector block: the header, every value but the last with "%f,\n", the last
  // with "%f" and the closing. A block of N values takes N lines.
  void block(std::string_view header, std::span<const double> values, std::string_view closing);

  void close();

 private:
  [[noreturn]] void write_failed() const;

  std::string name_;
  std::unique_ptr<char[]> buffer_;  // declared first, so it outlives the stream
  std::FILE* file_ = nullptr;
};

// Prints the console message, then opens the file.
OutputFile announce_and_open(std::string_view message, std::string name);

// Console output on standard output, checked as a result file's writes are: once a
// write or the flush of a full buffer has failed, the program ends with "Unable to
// write standard output.\n" and status 3.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say_text(std::string_view text);

// Progress of a run's long phases for a person watching it (--progress): a line on standard
// error, the wall time since progress was enabled, then the text. Until it is enabled
// nothing is written, so that a run's standard error stays empty; standard output is never
// touched, and a line that cannot be written is let go.
void enable_progress();
void progress(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The console's last write: flushes standard output, and fails as say() does when the
// bytes cannot all be written.
void flush_console();

// An acceptance rate in percent as the console and report print it: count * 100.0 / total.
inline double percent(int count, double total) { return count * 100.0 / total; }

}  // namespace core
