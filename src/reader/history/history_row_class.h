#pragma once
// The vtable of the game's match-history row class, found in the client
// image through the compiler's run-time type information: the decorated
// class name in a type descriptor, a complete-object locator pointing at
// that descriptor (and at itself), and the table whose preceding word
// points at the locator. Every row object starts with that table's address.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "reader/memory/memory_read.h"
#include "reader/memory_scans/searches.h"

namespace qm::reader {

inline constexpr std::string_view kHistoryRowClass = "CMsgClientToGCGetMatchHistoryResponse_Match";

// The same search over a copy of the image that starts at `base`.
std::optional<std::uint64_t> rtti_vtable_find_in(std::span<const std::uint8_t> image, std::uint64_t base,
                                                 std::string_view class_name);

// Reads the client image [client.lo, client.hi) and finds the row class's
// vtable; nothing when any step fails.
std::optional<std::uint64_t> history_row_vtable_find(MemoryRead& memory, ImageRange client);

}  // namespace qm::reader
