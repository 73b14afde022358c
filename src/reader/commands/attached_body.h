#pragma once
// Command bodies that answer one read of the attached game, made under the
// reader's lock. Such a read never fails: while detached the read is not
// run and the body answers what the read itself answers a game it cannot
// read (an empty list, unless the command has a text of its own for it).
#include <optional>
#include <type_traits>
#include <utility>

#include "commands/dispatcher.h"
#include "reader/core/reader_core.h"

namespace qm::reader {

// What `read` answers of the attached game, read under the lock; `detached`
// while there is none.
template <typename Read, typename Answer = std::invoke_result_t<Read&, Attached&>>
Result<Answer> read_attached(GameReader& reader, Read&& read, std::type_identity_t<Answer> detached = Answer{}) {
  std::optional<Answer> answer = reader.with_game(read);
  if (!answer) return detached;
  return std::move(*answer);
}

// A body without arguments that answers what `read` answers of the attached
// game, and `detached` while there is none.
template <typename Read, typename Answer = std::invoke_result_t<Read&, Attached&>>
auto attached_body(Read read, std::type_identity_t<Answer> detached = Answer{}) {
  return [read, detached](commands::CommandContext&, commands::NoArgs, GameReader& reader) {
    return read_attached(reader, read, detached);
  };
}

}  // namespace qm::reader
