/*
 * Writes result files and the console through C stdio and turns a failed write into the end of the
 * program through fail(), so callers get no error codes. A result file is opened by the OutputFile
 * constructor, filled by text, printf and block, and checked once more by close(), after which it
 * takes no more output. Progress lines go to standard error and are not checked.
 */
#include "core/output.hpp"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <memory>
#include <optional>
#include <utility>

namespace core {

namespace {

constexpr std::size_t file_buffer_size = std::size_t{1} << 20;

// The stream's error flag stays set after a failed write, so a failure is seen at the
// first check after it, also one that the C library met while flushing its buffer
// within an earlier call.
void check_console(bool written) {
  if (!written || std::ferror(stdout) != 0)
    fail(exit_console_failure, "Unable to write standard output.\n");
}

}  // namespace

// glibc ignores the size when it is not given the buffer, so the file owns it.
OutputFile::OutputFile(std::string name)
    : name_(std::move(name)), buffer_(std::make_unique<char[]>(file_buffer_size)) {
  flush_console();
  file_ = std::fopen(name_.c_str(), "w");
  if (file_ == nullptr) {
    if (errno == ENOMEM) fail(exit_out_of_memory, "Out of memory.\n");
    fail(exit_output_failure, "Unable to open output file '" + name_ + "'.\n");
  }
  // setvbuf has to come before the first read or write on the stream.
  std::setvbuf(file_, buffer_.get(), _IOFBF, file_buffer_size);
}

OutputFile::~OutputFile() {
  // Null after close(). The result of this fclose is dropped, so only close() reports bytes lost
  // in the last flush.
  if (file_ != nullptr) std::fclose(file_);
}

void OutputFile::write_failed() const {
  fail(exit_output_failure, "Unable to write output file '" + name_ + "'.\n");
}

void OutputFile::text(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) write_failed();
}

void OutputFile::printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int written = std::vfprintf(file_, format, args);
  va_end(args);
  if (written < 0) write_failed();
}

void OutputFile::block(std::string_view header, std::span<const double> values,
                       std::string_view closing) {
  text(header);
  // Values 1, 2, 3 give last = 2: two lines ending in a comma, then 3.000000 with neither comma
  // nor newline before the closing.
  const std::size_t last = values.size() - 1;
  for (std::size_t k = 0; k < last; ++k)
    if (std::fprintf(file_, "%f,\n", values[k]) < 0) write_failed();
  if (std::fprintf(file_, "%f", values[last]) < 0) write_failed();
  text(closing);
}

void OutputFile::close() {
  // Cleared first, so the destructor does not close the stream again.
  std::FILE* file = std::exchange(file_, nullptr);
  const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
  // fclose stands first in the condition, so it runs even when the flush failed.
  if (std::fclose(file) != 0 || !flushed) write_failed();
}

OutputFile announce_and_open(std::string_view message, std::string name) {
  say_text(message);
  // The constructor flushes the message before it opens the file, so the console shows it even
  // when the open fails.
  return OutputFile(std::move(name));
}

void say(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int written = std::vprintf(format, args);
  va_end(args);
  check_console(written >= 0);
}

void say_text(std::string_view text) {
  check_console(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
}

void flush_console() { check_console(std::fflush(stdout) == 0); }

namespace {

std::optional<std::chrono::steady_clock::time_point> progress_started;

}  // namespace

void enable_progress() { progress_started = std::chrono::steady_clock::now(); }

void progress(const char* format, ...) {
  if (!progress_started) return;
  char text[512];
  std::va_list args;
  va_start(args, format);
  // A longer text is cut to 511 characters and the terminating null.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const std::chrono::duration<double> since = std::chrono::steady_clock::now() - *progress_started;
  std::fprintf(stderr, "%8.1f s  %s\n", since.count(), text);
}

}  // namespace core
