#pragma once
// How a test calls a function that runs under the game reader's lock: as
// one operation of the reader, through its own method.
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "reader/core/reader_core.h"

namespace qm::reader::test {

// `read(game, args...)` on the attached game of `reader` for a read that
// takes the game, else `read(state, args...)` on the whole reader; what it
// returns. A read of the game while detached is a fault of the test.
template <typename Read, typename... Args>
decltype(auto) held(GameReader& reader, Read&& read, const Args&... args) {
  if constexpr (std::is_invocable_v<Read&, Attached&, const Args&...>) {
    auto answer = reader.with_game([&](Attached& game) { return read(game, args...); });
    if (!answer) throw std::logic_error("a read of the game while the reader is detached");
    auto read_now = std::move(*answer);  // by value: `answer` ends here
    return read_now;
  } else {
    return reader.with_reader([&](ReaderCore& state) { return read(state, args...); });
  }
}

}  // namespace qm::reader::test
