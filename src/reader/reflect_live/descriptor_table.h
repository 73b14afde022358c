#pragma once
// Finds the generated-code DescriptorTable of one .proto file inside the
// game's client image: first the file name, then a pointer to it that sits
// where a table keeps its file name, and a table around it that holds up.
#include <cstdint>
#include <optional>
#include <string_view>

#include "reader/memory/memory_read.h"

namespace qm::reader {

inline constexpr std::uint32_t kDescriptorMessagesMax = 1999;
inline constexpr std::uint32_t kDescriptorSizeMax = 0xFFFFFF;

// Offsets are relative to the client base.
struct DescriptorTableLocation {
  std::uint64_t schemas_offset = 0;
  std::uint64_t offsets_offset = 0;
  std::uint32_t message_count = 0;  // 1 to 1999
  std::uint64_t table_offset = 0;
  std::uint64_t descriptor_offset = 0;  // 0 when the descriptor's pointer or size did not hold up
  std::uint32_t descriptor_size = 0;    // 0 when descriptor_offset is 0
  bool operator==(const DescriptorTableLocation&) const = default;
};

// Searches the client image [client_base, client_base + client_size).
// Unreadable chunks are passed over; nothing when the name or an acceptable
// table is not found.
std::optional<DescriptorTableLocation> descriptor_table_locate(MemoryRead& memory, std::uint64_t client_base,
                                                               std::uint64_t client_size, std::string_view file_name);

}  // namespace qm::reader
