#pragma once
// The live field tables of the game the reader is attached to. The overlay
// is what every reader of game message objects asks first; it is replaced
// whole at the end of each derivation and emptied by every reset of the
// game reader. The table cache keeps the tables of each (game build, file)
// for as long as the reader lives, so attaching to the same build again
// makes no new tables. The reader owns both (its scan memory); a test
// builds fresh ones.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "reader/reflect_live/row_table.h"
#include "util/text_map.h"

namespace qm::reader {

using RowTableMap = TextMap<RowTableRef>;

class ReflectionOverlay {
 public:
  // One lookup under the shared lock; allocates nothing. Null when the
  // overlay is absent or has no table of that exact name.
  RowTableRef get(std::string_view message) const;
  // Absent from now on.
  void clear();
  // Replaces the contents; the overlay is present afterwards, even empty.
  void publish(RowTableMap tables);
  // The number of tables, nothing while absent.
  std::optional<std::size_t> tables() const;

 private:
  mutable std::shared_mutex mutex_;
  bool present_ = false;
  RowTableMap tables_;
};

class ReflectionTableCache {
 public:
  std::optional<RowTableMap> find(std::string_view build_id, std::string_view file) const;
  // Replaces what another derivation may have stored meanwhile.
  void store(std::string build_id, std::string file, RowTableMap tables);

 private:
  mutable std::shared_mutex mutex_;
  // Build id, then file name.
  std::map<std::string, std::map<std::string, RowTableMap, std::less<>>, std::less<>> entries_;
};

}  // namespace qm::reader
