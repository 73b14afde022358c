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

#define QM_ATTACH_READER(reader_var, game_var)                                                       \
  do {                                                                                               \
    (reader_var).source.processes = [pid = ::qm::reader::test::pid_of(game_var)] {                   \
      return ::qm::reader::test::listing_of({pid});                                                  \
    };                                                                                               \
    auto attached_ = ::qm::reader::reader_attach(reader_var);                                        \
    if (!attached_ && ::qm::platform::game_access_denied())                                          \
      QM_NEEDS("reading another process's memory") << ::qm::fake_game::reading_forbidden_reason();                                   \
    ASSERT_TRUE(attached_) << ::qm::reader::reader_error_display(attached_.error());                 \
  } while (false)
