#pragma once
// Protobuf objects that live in the game's memory, read through the field
// tables (the given live overlay first, the compiled tables second): rendered as
// JSON, written out as wire bytes, and wire bytes decoded into the same JSON
// shape. None of them fails: what cannot be read is null, empty or left out.
//
// Depth counts message levels; every caller passes kProtoDepth. Singular
// sub-message pointers inside [image_lo, image_hi) point at the image's
// default instances, not at data, and are not followed.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "reader/memory/memory_read.h"
#include "reader/reflect_live/overlay.h"
#include "util/json.h"

namespace qm::reader {

inline constexpr std::uint32_t kProtoDepth = 24;

// One key per row, in table order: integers of 64 bits as decimal text,
// non-finite floats as null, "<max depth>" past the depth, null for an
// untabled message.
Json proto_object_to_json(const ReflectionOverlay& live, MemoryRead& memory, std::uint64_t address,
                          std::string_view message, std::uint64_t image_lo, std::uint64_t image_hi,
                          std::uint32_t depth);

// The object's fields in table order. A field is written when the object
// marks it present (its has-bit, where the live tables know one), else when
// it holds a non-default value; repeated fields element by element.
std::vector<std::uint8_t> proto_object_serialize(const ReflectionOverlay& live, MemoryRead& memory,
                                                 std::uint64_t address, std::string_view message,
                                                 std::uint64_t image_lo, std::uint64_t image_hi, std::uint32_t depth);

// Keys in the order their fields first occur in the bytes; decoding stops at
// a group, a bad varint or a truncated field, keeping what came before. A
// field the table has no row for, or one that arrives in a wire form its row
// cannot hold, is kept under its number ("34"): a list of its values, raw
// numbers and the hex text of length-delimited bytes.
Json proto_bytes_to_json(const ReflectionOverlay& live, std::span<const std::uint8_t> bytes, std::string_view message,
                         std::uint32_t depth);

// The resident match info wrapped as field 2 of a whole
// CMsgMatchMetaDataContents; written even when the match info is empty.
std::vector<std::uint8_t> match_info_object_serialize(const ReflectionOverlay& live, MemoryRead& memory,
                                                      std::uint64_t address, std::uint64_t image_lo,
                                                      std::uint64_t image_hi);

// Appends the field's key (wire type 2), the payload's length and the payload.
void proto_write_len_delimited(std::vector<std::uint8_t>& out, std::uint32_t field_number,
                               std::span<const std::uint8_t> payload);

}  // namespace qm::reader
