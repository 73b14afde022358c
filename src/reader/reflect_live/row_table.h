#pragma once
// A field table derived from the running game's own reflection data: the
// rows the object walkers follow, plus what only the live data knows of each
// field (its declared wire form and its has-bit), so the walkers can keep a
// present zero and write fixed and zigzag fields as the game declares them.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reader/fieldtables/proto_fields.h"

namespace qm::reader {

// Marks an absent index, offset or size in the game's reflection arrays.
inline constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

// The field types of descriptor.proto; None for a row that does not say.
enum class DescriptorType : std::uint8_t {
  None = 0,
  Double = 1,
  Float = 2,
  Int64 = 3,
  UInt64 = 4,
  Int32 = 5,
  Fixed64 = 6,
  Fixed32 = 7,
  Bool = 8,
  String = 9,
  Group = 10,
  Message = 11,
  Bytes = 12,
  UInt32 = 13,
  Enum = 14,
  SFixed32 = 15,
  SFixed64 = 16,
  SInt32 = 17,
  SInt64 = 18,
};

// What the live reflection adds to a row.
struct LiveFieldForm {
  DescriptorType type = DescriptorType::None;
  std::uint32_t has_bit = kNoEntry;  // index into the has-bits words, kNoEntry for none
};

struct DerivedField {
  std::string name;
  std::uint32_t number = 0;
  std::uint32_t offset = 0;
  ProtoFieldKind kind = ProtoFieldKind::Double;
  bool repeated = false;
  std::optional<std::string> nested_type;  // message and group fields only
  DescriptorType type = DescriptorType::Double;
  std::uint32_t has_bit = kNoEntry;
};

struct DerivedMessage {
  std::string full_name;
  std::uint32_t object_size = kNoEntry;
  // Where the has-bits words lie in the object; kNoEntry when the message
  // keeps none.
  std::uint32_t has_bits_offset = kNoEntry;
  std::vector<DerivedField> fields;  // descriptor order, fields without an offset left out
};

// Immutable once built; shared by the overlay, the table cache and every
// walker that holds it, so it outlives any rebuild of the overlay.
class RowTable {
 public:
  static std::shared_ptr<const RowTable> build(const DerivedMessage& message);

  RowTable(const RowTable&) = delete;
  RowTable& operator=(const RowTable&) = delete;

  std::span<const ProtoFieldEntry> rows() const { return rows_; }
  std::span<const LiveFieldForm> forms() const { return forms_; }  // one per row
  std::uint32_t has_bits_offset() const { return has_bits_offset_; }
  std::uint32_t object_size() const { return object_size_; }

 private:
  RowTable() = default;

  std::unique_ptr<char[]> names_;  // every text the rows point into, back to back
  std::vector<ProtoFieldEntry> rows_;
  std::vector<LiveFieldForm> forms_;
  std::uint32_t has_bits_offset_ = kNoEntry;
  std::uint32_t object_size_ = kNoEntry;
};

using RowTableRef = std::shared_ptr<const RowTable>;

}  // namespace qm::reader
