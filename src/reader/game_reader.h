#pragma once
// The one reader of the game process, shared behind one mutex. Until the
// live reader lands it stays detached: attached to no process.
#include <cstdint>
#include <mutex>
#include <string>

namespace qm::reader {

struct SchemaIndex {};

inline SchemaIndex schema_index_empty() { return {}; }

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
