#pragma once
// The developer console's view of live game memory: the entity list, one
// object field by field, a vector or object that an earlier row offered, a
// strided run of 8-byte values and a hex dump. Each takes the attached game
// (the caller holds the reader's lock) and never fails: a game without a
// process to read, an address that does not parse and a failed read are
// answered with an empty list (a short text for the dump). While the reader
// has no game the commands answer the same without calling them.
//
// Counts, strides and lengths come from the interface and are clamped
// before anything is read or allocated.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reader/core/reader_core.h"
#include "reader/explorer/explorer.h"
#include "util/record_table.h"

namespace qm::reader {

inline constexpr std::uint64_t kNodeElementsMax = 1024;
inline constexpr std::uint64_t kArrayRowsMax = 256;
inline constexpr std::uint64_t kRawBytesMax = 1024;
inline constexpr std::uint64_t kStrideMax = 65536;
inline constexpr std::size_t kSummaryPairsMax = 6;

struct EntityRef {
  std::string class_name;
  std::string addr;
  auto operator<=>(const EntityRef&) const = default;
};
const record::Codec& codec_for(record::Tag<EntityRef>);

// One element of a strided run: its 8 bytes, and the low four as numbers
// and as a float's text.
struct ArrayRow {
  std::uint64_t index = 0;
  std::string addr;
  std::string raw;
  std::int32_t i32 = 0;
  std::uint32_t u32 = 0;
  std::string f32;
};
const record::Codec& codec_for(record::Tag<ArrayRow>);

// By class, then by the address text.
std::vector<EntityRef> list_entities_rows(Attached& game);

// The explorer rows of the object of `class_name` at `addr`.
std::vector<ExplorerField> inspect_entity_rows(Attached& game, std::string_view class_name, std::string_view addr);

// A node an earlier row offered: a "vector" node's elements as rows "[i]",
// any other kind as an object of `type_name`.
std::vector<ExplorerField> inspect_node_rows(Attached& game, std::string_view kind, std::string_view type_name,
                                             std::string_view addr, std::uint64_t count, std::uint64_t stride);

// `count` elements `stride` bytes apart; an unreadable element shows zeros.
std::vector<ArrayRow> read_array_rows(Attached& game, std::string_view addr, std::uint64_t count,
                                      std::uint64_t stride);

// Up to 1024 bytes as groups of eight, four groups a line:
// "+0x000: 00 01 02 03 04 05 06 07  +0x008: …"; "not attached" without a
// process, "bad address" for an address that does not parse.
std::string read_raw_text(Attached& game, std::string_view addr, std::uint64_t len);

}  // namespace qm::reader
