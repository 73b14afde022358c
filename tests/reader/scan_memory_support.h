#pragma once
// A test's own scan memory given the live tables of a fake game, as the
// reader's attach derives them into its own.
#include <cstdint>
#include <string_view>

#include "reader/memory/memory_read.h"
#include "reader/reflect_live/live_reflection.h"
#include "reader/memory_scans/scan_memory.h"

namespace qm::reader::test {

inline void live_tables_derive(ScanMemory& scans, MemoryRead& memory, std::uint64_t client_base,
                               std::string_view build_id) {
  live_reflection_derive(memory, client_base, scans.client_image_size(), build_id, scans.reflection_tables,
                         scans.overlay);
}

}  // namespace qm::reader::test
