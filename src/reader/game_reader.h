#pragma once
// The one reader of the game process, shared behind one mutex. Until the
// live reader lands it stays detached: attached to no process.
#include <cstdint>
#include <mutex>
#include <string>

#include "reader/schema/schema_index.h"

namespace qm::reader {

struct GameReaderData {
  std::uint32_t pid = 0;
  std::uint64_t client_base = 0;
  std::uint64_t client_size = 0;
  std::string build_id;
  SchemaIndex schema;
  std::string last_error;
  bool attached() const { return pid != 0; }
};

// The managed object: the reader's data and the mutex every user takes.
struct GameReader {
  std::mutex mutex;
  GameReaderData data;
};

}  // namespace qm::reader
