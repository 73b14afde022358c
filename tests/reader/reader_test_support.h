#pragma once
// Expectations on reader errors: failures print the debug form, and the
// error of a read that must fail is taken without trusting that it did.
#include <ostream>

#include "fake_game/fake_game.h"
#include "platform/ptrace_access.h"
#include "reader/memory/process_memory.h"
#include "reader/memory/reader_error.h"
#include "support/environment.h"

namespace qm::reader {

inline void PrintTo(const ReaderError& error, std::ostream* out) { *out << reader_error_debug(error); }

template <typename R>
ReaderError error_of(const R& result) {
  return result ? ReaderError::other("the read succeeded") : result.error();
}

}  // namespace qm::reader

// Opens the process `pid` for reading into `var`. Where the machine forbids
// reading another process the test is skipped (under CI: failed with why).
#define QM_OPEN_OR_SKIP(var, pid)                                                                    \
  auto var = ::qm::reader::game_process_open_for_read(static_cast<std::uint32_t>(pid));             \
  if (!var && ::qm::platform::game_access_denied()) QM_NEEDS("reading another process's memory") << ::qm::fake_game::reading_forbidden_reason(); \
  ASSERT_TRUE(var) << ::qm::reader::reader_error_display(var.error())
