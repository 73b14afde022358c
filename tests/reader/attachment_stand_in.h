#pragma once
// The attachment of a reader that never attached, for tests that set up by
// hand what an attach and a resolution would leave: the game's fields are
// filled in one by one, and a reset empties them as it would a real game's.
#include <memory>
#include <utility>

#include "reader/core/reader_core.h"

namespace qm::test {

inline reader::Attached& attachment_stand_in(reader::ReaderCore& reader) {
  return reader.attachment ? *reader.attachment : reader.attachment.emplace(reader.learned);
}

// `roster` as the live document the last tick of the reader's game kept;
// a reader that never attached gets a stand-in game to keep it.
inline void kept_roster_set(reader::GameReader& reader, std::shared_ptr<const reader::LiveSnapshot> roster) {
  reader.with_reader(
      [&](reader::ReaderCore& state) { attachment_stand_in(state).last_snapshot = std::move(roster); });
}

}  // namespace qm::test
