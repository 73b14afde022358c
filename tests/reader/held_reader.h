#pragma once
// How a test calls a function that runs under the game reader's lock: as
// one operation of the reader, through its own method.
#include "reader/core/reader_core.h"

namespace qm::reader::test {

// `read(state, args...)` under `reader`'s lock; what it returns.
template <typename Read, typename... Args>
decltype(auto) held(GameReader& reader, Read&& read, const Args&... args) {
  return reader.with_reader([&](ReaderCore& state) { return read(state, args...); });
}

}  // namespace qm::reader::test
