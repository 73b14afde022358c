#pragma once
// Compiled field tables: for every message of the game the program knows,
// where each field lies in the game's in-memory object of that message. The
// object walkers follow these rows (in their stored order) to render or
// re-serialise resident objects; the live reflection corrects the offsets
// when a game build moves them.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "util/result.h"

namespace qm::reader {

enum class ProtoFieldKind : std::uint8_t {
  UInt32 = 0,
  Int32 = 1,
  UInt64 = 2,
  Int64 = 3,
  Float = 4,
  Double = 5,
  Bool = 6,
  Enum = 7,
  String = 8,
  Bytes = 9,
  Message = 10,
};

struct ProtoFieldEntry {
  std::optional<std::string_view> nested_type;  // full name of a message field's type
  std::string_view field_name;
  std::uint32_t field_number;
  // Where the field's storage lies in the game's object: the value of a
  // singular scalar, the string or message pointer, or the repeated container.
  std::uint32_t offset;
  ProtoFieldKind kind;
  bool repeated;
  // An integer that travels as fixed-width bytes (fixed64, fixed32) rather
  // than as a varint.
  bool fixed_width = false;
};

// One known message: its rows, or no layout when this build carries none for
// it (the live reflection may still supply one).
struct ProtoMessageLayout {
  std::string_view name;
  std::span<const ProtoFieldEntry> rows;
  bool has_layout;
};

// A lookup's answer for a known message: its rows (empty for a message with
// no fields, which is still found), or the error "no layout".
using ProtoFieldTable = Result<std::span<const ProtoFieldEntry>>;

// Exact, case-sensitive match on the full name without package
// ("CMsgMatchMetaDataContents.MatchInfo"); nothing for any other name.
// Allocates nothing on the way to a table.
std::optional<ProtoFieldTable> proto_fields_lookup(std::string_view name);

// Every known message, in byte order of the name.
std::span<const ProtoMessageLayout> proto_fields_all();

}  // namespace qm::reader
