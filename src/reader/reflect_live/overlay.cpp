/*
 * Guards two maps of shared row tables with reader-writer locks: the overlay walkers look names up
 * in, and the cache kept across attaches. Lookups hand out shared pointers, so a table found stays
 * valid after its map is replaced or cleared.
 */
#include "reader/reflect_live/overlay.h"

#include <mutex>

namespace qm::reader {

RowTableRef ReflectionOverlay::get(std::string_view message) const {
  std::shared_lock lock(mutex_);
  auto it = tables_.find(message);
  return it == tables_.end() ? nullptr : it->second;
}

void ReflectionOverlay::clear() {
  RowTableMap old;
  {
    std::unique_lock lock(mutex_);
    old.swap(tables_);
    present_ = false;
  }
  // The old map is freed outside the lock; its tables live on wherever the
  // cache or a walker still holds them.
}

void ReflectionOverlay::publish(RowTableMap tables) {
  {
    std::unique_lock lock(mutex_);
    // The swap leaves the old map in the parameter, which is destroyed after the inner block has
    // released the lock.
    tables_.swap(tables);
    present_ = true;
  }
}

std::optional<std::size_t> ReflectionOverlay::tables() const {
  std::shared_lock lock(mutex_);
  if (!present_) return std::nullopt;
  return tables_.size();
}

std::optional<RowTableMap> ReflectionTableCache::find(std::string_view build_id, std::string_view file) const {
  std::shared_lock lock(mutex_);
  auto build = entries_.find(build_id);
  if (build == entries_.end()) return std::nullopt;
  auto it = build->second.find(file);
  if (it == build->second.end()) return std::nullopt;
  return it->second;
}

void ReflectionTableCache::store(std::string build_id, std::string file, RowTableMap tables) {
  std::unique_lock lock(mutex_);
  // Creates the build's inner map on its first file.
  entries_[std::move(build_id)].insert_or_assign(std::move(file), std::move(tables));
}

}  // namespace qm::reader
