#pragma once
// The pure half of the live reflection: from the bytes of one file's
// serialized FileDescriptorProto, its schemas[] and its offsets[] to the
// field layout of every message, or the reason the data does not hold up.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader/reflect_live/row_table.h"
#include "util/result.h"

namespace qm::reader {

// What one file's table leads to, as read from the game.
struct ReflectionArrays {
  std::span<const std::uint8_t> descriptor;
  std::span<const std::uint32_t> schemas;  // four entries a message
  std::span<const std::uint32_t> offsets;
};

struct FileDerivation {
  std::vector<DerivedMessage> messages;  // in schemas[] order
  std::uint32_t header = 0;
};

// How many offsets[] entries to read for these schemas[]: enough to cover
// the highest has-bit block with room for its fields, at most 65536.
std::size_t offsets_read_count(std::span<const std::uint32_t> schemas);

// The error is the rejection text, naming the file first.
Result<FileDerivation> file_fields_derive(std::string_view file, const ReflectionArrays& arrays);

}  // namespace qm::reader
