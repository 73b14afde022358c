/*
 * Takes a finished record to its JSON file in two stages. enriched_write_spawn draws a generation
 * and derives the document on the calling thread, then posts the write to the pool. There, write
 * compares the generation with the newest one written under the same file name and writes or drops
 * the document. One mutex guards the counters and the hook, another is held across the file write,
 * so drawing a generation does not wait for the disk.
 */
#include "enriched/writer.h"

#include "diag/log.h"
#include "platform/data_dir.h"
#include "platform/file_io.h"
#include "util/worker_pool.h"

namespace qm::enriched {
namespace {

constexpr std::string_view kEnrichedTarget = QM_TARGET("enriched");

std::filesystem::path enriched_path(std::string_view match_id) {
  return platform::app_data_dir() / "enriched" / enriched_file_name(match_id);
}

void warn_lost(const std::filesystem::path& path, std::string_view error) {
  log::warn(kEnrichedTarget, "enriched match write failed → {}: {}", path.string(), error);
}

}  // namespace

std::string enriched_file_name(std::string_view match_id) {
  std::string digits;
  // An id of "12a-34" gives "enriched_1234.json"; ids with the same digits share one file and one
  // generation entry.
  for (char c : match_id) {
    if (c >= '0' && c <= '9') digits += c;
  }
  if (digits.empty()) digits = "0";
  return "enriched_" + digits + ".json";
}

std::uint64_t EnrichedWriter::next_generation() {
  std::lock_guard lock(mutex_);
  return ++generation_;
}

void EnrichedWriter::set_before_write(BeforeWrite hook) {
  std::lock_guard lock(mutex_);
  before_write_ = std::move(hook);
}

void EnrichedWriter::write(const std::string& match_id, std::uint64_t generation, const EnrichedMatch& document) {
  BeforeWrite hook;
  {
    std::lock_guard lock(mutex_);
    // The hook is copied so that it runs outside the lock; one that blocks does not hold up
    // next_generation or finished.
    hook = before_write_;
  }
  if (hook) hook(match_id, generation);

  const std::string name = enriched_file_name(match_id);
  const std::filesystem::path path = enriched_path(match_id);
  {
    std::lock_guard lock(write_mutex_);
    auto newest = written_.find(name);
    // If generation 5 is already written, a late 4 is dropped here.
    if (newest != written_.end() && newest->second > generation) {
      log::debug(kEnrichedTarget, "enriched match {}: a newer analysis is already written; this one is dropped",
                 match_id);
    } else if (auto written = platform::write_file_replacing(path, enriched_document_text(document)); !written) {
      warn_lost(path, written.error());
    } else {
      // Recorded only after a successful write, so a failed newer attempt does not keep an older
      // document from being written.
      written_[name] = generation;
      log::info(kEnrichedTarget, "enriched match written → {}", path.string());
    }
  }
  // Reached after a written, dropped or failed document alike, so wait_finished does not depend on
  // success.
  mark_finished();
}

void EnrichedWriter::mark_finished() {
  {
    std::lock_guard lock(mutex_);
    ++finished_;
  }
  finished_changed_.notify_all();
}

std::size_t EnrichedWriter::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool EnrichedWriter::wait_finished(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return finished_changed_.wait_for(lock, timeout, [&] { return finished_ >= count; });
}

void enriched_write_spawn(const std::shared_ptr<EnrichedWriter>& writer, EnrichedPending record) {
  // Copied out first, because the record is moved into the derivation below.
  std::string match_id = record.match_id;
  const std::uint64_t generation = writer->next_generation();
  auto document = std::make_shared<const EnrichedMatch>(enriched_derive_stats(std::move(record)));
  // The generation, taken here, keeps a later write from being undone by an
  // earlier one that runs after it.
  pool_post([writer, match_id, generation, document] { writer->write(match_id, generation, *document); });
}

}  // namespace qm::enriched
