/*
 * Takes lines from logging threads into a bounded queue and writes them to the session file from a
 * single thread. push only touches the queue under the mutex; run swaps the whole queue out and
 * writes it with the mutex released. After each batch it raises the written count and signals
 * done_, on which sync and stop_and_flush wait. Once a stop is requested, push refuses lines, so
 * the batch taken after that is the last.
 */
#include "diag/log_file_writer.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "diag/data_folder_watch.h"
#include "util/owned_threads.h"

namespace qm::diag {

Result<std::shared_ptr<LogFileWriter>> LogFileWriter::open(const std::filesystem::path& path,
                                                           std::size_t capacity) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return Errf("cannot create {}: {}", path.string(), std::strerror(errno));
  std::shared_ptr<LogFileWriter> writer(new LogFileWriter(file, path, capacity));
  writer->thread_ = std::make_unique<ThreadOwner>("log-writer", false);
  // The thread's function holds a reference of its own, so the writer cannot be destroyed while
  // run() is using it.
  auto started = writer->thread_->start("log-writer", [writer] { writer->run(); }, 256 * 1024);
  if (!started) {
    std::fclose(file);
    // Cleared so that the destructor does not close the file a second time.
    writer->file_ = nullptr;
    return Errf("cannot start the log writer: {}", started.error());
  }
  return writer;
}

LogFileWriter::LogFileWriter(std::FILE* file, std::filesystem::path path, std::size_t capacity)
    : file_(file), path_(std::move(path)), capacity_(capacity) {}

void LogFileWriter::note_write_failure(int error) {
  if (write_failed_) return;
  write_failed_ = true;
  data_folder_watch().report(
      {path_.parent_path().string(), fmt::format("the session log cannot be written: {}", std::strerror(error))});
}

LogFileWriter::~LogFileWriter() {
  if (file_) std::fclose(file_);
}

bool LogFileWriter::push(std::string line) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    if (stop_requested_ || queue_.size() >= capacity_) {
      ++dropped_;
      return false;
    }
    queue_.push_back(std::move(line));
    ++queued_;
    // Only the push that finds the writer asleep clears the flag and notifies; later ones see
    // false and skip the call.
    wake = std::exchange(writer_asleep_, false);
  }
  if (wake) wake_.notify_one();
  return true;
}

bool LogFileWriter::sync(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The goal is fixed on entry, so lines pushed meanwhile do not prolong the wait: with 10 queued
  // and 7 written it ends at 10, even if 12 are queued by then.
  const std::uint64_t target = queued_;
  return done_.wait_for(lock, timeout, [&] { return written_ >= target || finished_; });
}

// A repeated call makes no second request but still waits for the writer to finish.
void LogFileWriter::stop_and_flush() {
  bool finished;
  {
    std::unique_lock lock(mutex_);
    if (!finished_ && !stop_requested_) {
      // The stop request takes a queue slot like any line; a full queue gets
      // 100 ms to drain before the request goes in regardless.
      done_.wait_for(lock, std::chrono::milliseconds(100), [&] { return queue_.size() < capacity_; });
      stop_requested_ = true;
      wake_.notify_one();
    }
    finished = done_.wait_for(lock, std::chrono::seconds(1), [&] { return finished_; });
  }
  // Having confirmed, the writer only returns.
  if (finished && thread_) (void)thread_->join_until(std::chrono::steady_clock::now() + std::chrono::seconds(1));
}

std::size_t LogFileWriter::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

void LogFileWriter::run() {
  std::deque<std::string> batch;
  for (;;) {
    bool stopping;
    {
      std::unique_lock lock(mutex_);
      while (queue_.empty() && !stop_requested_) {
        writer_asleep_ = true;
        wake_.wait(lock);
      }
      writer_asleep_ = false;
      // The batch is empty at this point, so the swap leaves an empty queue and holds the lock
      // only briefly.
      batch.swap(queue_);
      stopping = stop_requested_;
    }
    const std::size_t lines = batch.size();
    // Cleared so that a leftover error from an earlier call is not blamed on this batch.
    errno = 0;
    bool written = true;
    for (const std::string& line : batch) {
      // `written` comes last in the test, so the remaining lines are still tried after one fails.
      written = std::fwrite(line.data(), 1, line.size(), file_) == line.size() && written;
      written = std::fputc('\n', file_) != EOF && written;
    }
    batch.clear();
    written = std::fflush(file_) == 0 && written;
    if (!written) {
      int error = errno ? errno : EIO;
      // A failed stream stays failed; the next batch tries the disk afresh.
      std::clearerr(file_);
      note_write_failure(error);
    }
    {
      std::lock_guard lock(mutex_);
      // Lines that failed to write count as well; otherwise sync would wait for them until its
      // timeout.
      written_ += lines;
    }
    done_.notify_all();
    if (stopping) {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        finished_ = true;
        done_.notify_all();
        return;
      }
    }
  }
}

}  // namespace qm::diag
