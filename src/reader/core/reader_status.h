#pragma once
// The reader's status as the interface sees it (the `status` event and the
// status commands): a copy taken under the reader's lock, serialised after
// the lock is let go.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reader/core/game_records.h"
#include "reader/reader.h"
#include "util/record_codec.h"

namespace qm::reader {

struct ReaderStatus {
  bool attached = false;
  std::optional<std::uint32_t> pid;
  std::optional<std::uint64_t> client_base;
  std::optional<std::uint64_t> client_size;
  std::optional<std::string> build_id;
  std::vector<ResolvedGlobal> globals;
  std::uint64_t schema_classes = 0;
  std::uint64_t entity_count = 0;  // the reader keeps no entity count
  std::optional<std::string> last_error;
  bool operator==(const ReaderStatus&) const = default;
};

// Runs under the reader's lock.
ReaderStatus reader_status_snapshot(const ReaderCore& reader);

// What the reader publishes at the end of each operation, for the callers
// that must not wait for it.
struct ReaderPublished {
  ReaderStatus status;
  std::shared_ptr<const LiveSnapshot> snapshot;  // null before the first tick
};

// The status: as it is when the reader is free, else as the last operation
// left it. Never waits for a tick, an attach or a scan (it waits only for
// the first operation of the program).
ReaderStatus reader_status_current(GameReader& reader);
// The live document the last tick kept, as the last operation published
// it, or none yet. Takes no lock of the reader's.
std::shared_ptr<const LiveSnapshot> reader_published_snapshot(const GameReader& reader);

// Keys in the order of the struct, absent values as null, every number
// (addresses too) a plain decimal number; a global is {"name", "address",
// "resolved", "note"}.
const record::Codec& codec_for(record::Tag<ResolvedGlobal>);
const record::Codec& codec_for(record::Tag<ReaderStatus>);
std::string reader_status_serialize(const ReaderStatus& status);

}  // namespace qm::reader
