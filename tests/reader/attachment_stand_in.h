#pragma once
// The attachment of a reader that never attached, for tests that set up by
// hand what an attach and a resolution would leave: the game's fields are
// filled in one by one, and a reset empties them as it would a real game's.
#include "reader/core/game_reader.h"

namespace qm::test {

inline reader::Attachment& attachment_stand_in(reader::GameReader& reader) {
  return reader.attachment ? *reader.attachment : reader.attachment.emplace();
}

}  // namespace qm::test
