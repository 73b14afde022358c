#pragma once
// Writes each finished analysis to "enriched/enriched_{digits}.json" in the
// data folder, on the blocking pool so the poller never waits for the
// disk.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "enriched/enriched_match.h"
#include "enriched/enriched_pending.h"

namespace qm::enriched {

// "enriched_{}.json" with only the ASCII digits of the id, or "0" when it
// has none: no other character of the id reaches the path.
std::string enriched_file_name(std::string_view match_id);

// The writers of one program run. Every flush gets a generation, in flush
// order; a write that arrives after a newer document of the same file was
// written leaves the file alone, so the newest record wins even when it
// overtakes an older one.
class EnrichedWriter {
 public:
  // Runs on the writing thread before it writes; tests hold a write back.
  using BeforeWrite = std::function<void(std::string_view match_id, std::uint64_t generation)>;

  std::uint64_t next_generation();
  void set_before_write(BeforeWrite hook);

  // One write, run on the blocking pool.
  void write(const std::string& match_id, std::uint64_t generation, const EnrichedMatch& document);

  // Write attempts that have ended (written, skipped or failed).
  std::size_t finished() const;
  bool wait_finished(std::size_t count, std::chrono::milliseconds timeout) const;
  // Counts an attempt that ended before its thread could start.
  void mark_finished();

 private:

  mutable std::mutex mutex_;
  mutable std::condition_variable finished_changed_;
  std::uint64_t generation_ = 0;
  std::size_t finished_ = 0;
  BeforeWrite before_write_;
  // Serialises the writes themselves; the newest generation written per
  // file name is kept under it.
  std::mutex write_mutex_;
  std::map<std::string, std::uint64_t, std::less<>> written_;
};

// Derives the document on the calling thread (the poller, under the
// pending-slot lock), then writes it on the blocking pool without waiting
// for it.
void enriched_write_spawn(const std::shared_ptr<EnrichedWriter>& writer, EnrichedPending record);

}  // namespace qm::enriched
