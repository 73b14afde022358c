#pragma once
// The session file is written by one thread of its own so that no logging
// thread ever waits for the disk: lines go into a bounded queue and a line
// that finds the queue full is dropped.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "util/result.h"

namespace qm {
class ThreadOwner;
}

namespace qm::diag {

inline constexpr std::size_t kLogQueueCapacity = 128'000;

class LogFileWriter {
 public:
  // Creates (truncating) the file and starts the writer thread.
  static Result<std::shared_ptr<LogFileWriter>> open(const std::filesystem::path& path,
                                                     std::size_t capacity = kLogQueueCapacity);
  ~LogFileWriter();

  // Never blocks on I/O; false when the line was dropped.
  bool push(std::string line);

  // Asks the writer to stop after every line queued so far (waiting at most
  // 100 ms for room), waits at most 1 s for it to confirm, and joins it once
  // it has. The exit's own join leaves this thread to it: it carries the
  // exit's last lines.
  void stop_and_flush();

  // Waits at most `timeout` until every line queued so far is written; the
  // writer keeps running. False when the time ran out first.
  bool sync(std::chrono::milliseconds timeout);

  std::size_t dropped() const;

 private:
  LogFileWriter(std::FILE* file, std::filesystem::path path, std::size_t capacity);
  void run();
  // Tells the data folder's watch the first time the disk refuses a line.
  void note_write_failure(int error);

  std::FILE* file_;
  std::filesystem::path path_;
  bool write_failed_ = false;  // writer thread only
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::string> queue_;
  // Set while the writer waits for lines and no push has woken it yet: a
  // flood of lines wakes it once, not once a line.
  bool writer_asleep_ = false;
  bool stop_requested_ = false;
  bool finished_ = false;
  std::size_t dropped_ = 0;
  std::uint64_t queued_ = 0;   // lines taken so far
  std::uint64_t written_ = 0;  // of those, the ones the writer has handled
  std::unique_ptr<ThreadOwner> thread_;
};

// Owns the writer for the session; dropping it flushes and stops the writer.
class LogWriterGuard {
 public:
  explicit LogWriterGuard(std::shared_ptr<LogFileWriter> writer) : writer_(std::move(writer)) {}
  ~LogWriterGuard() {
    if (writer_) writer_->stop_and_flush();
  }
  void sync() {
    if (writer_) (void)writer_->sync(std::chrono::seconds(1));
  }
  LogWriterGuard(const LogWriterGuard&) = delete;
  LogWriterGuard& operator=(const LogWriterGuard&) = delete;

 private:
  std::shared_ptr<LogFileWriter> writer_;
};

}  // namespace qm::diag
