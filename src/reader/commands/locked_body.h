#pragma once
// Command bodies that answer one read of the game made under the reader's
// lock. Such a read never fails: a detached reader has its own answer.
#include <type_traits>

#include "commands/dispatcher.h"
#include "reader/core/reader_core.h"

namespace qm::reader {

// What `read` answers, read under the lock.
template <typename Read>
auto read_locked(GameReader& reader, Read read) -> Result<std::invoke_result_t<Read&, ReaderCore&>> {
  return reader.with_reader(read);
}

// A body without arguments that answers what `read` answers under the lock.
template <typename Read>
auto locked_body(Read read) {
  return [read](commands::CommandContext&, commands::NoArgs, GameReader& reader) { return read_locked(reader, read); };
}

}  // namespace qm::reader
