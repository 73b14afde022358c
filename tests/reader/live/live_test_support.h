#pragma once
// Attaching the reader to one fake game the test started, never to the
// games of tests running beside it; where the machine forbids reading
// another process the test is skipped (under CI: failed with why).
#include <gtest/gtest.h>

#include "fake_game/fake_game.h"
#include "platform/ptrace_access.h"
#include "reader/core/core_support.h"
#include "reader/core/reader_attach.h"
#include "reader/memory/reader_error.h"
#include "support/environment.h"

namespace qm::reader::test {

// Narrows the reader to the game of `pid` for good, then attaches: a later
// attach (a reconnect) finds that game and no other.
inline ReadResult<void> attach_only_to(ReaderCore& reader, std::uint32_t pid) {
  reader.source.processes = [pid] { return listing_of({pid}); };
  return reader_attach(reader);
}
inline ReadResult<void> attach_only_to(GameReader& reader, std::uint32_t pid) {
  return reader.with_reader([pid](ReaderCore& state) { return attach_only_to(state, pid); });
}

}  // namespace qm::reader::test

#define QM_ATTACH_READER(reader_var, game_var)                                                       \
  do {                                                                                               \
    auto attached_ = ::qm::reader::test::attach_only_to(reader_var, ::qm::reader::test::pid_of(game_var)); \
    if (!attached_ && ::qm::platform::game_access_denied())                                          \
      QM_NEEDS("reading another process's memory") << ::qm::fake_game::reading_forbidden_reason();                                   \
    ASSERT_TRUE(attached_) << ::qm::reader::reader_error_display(attached_.error());                 \
  } while (false)
