/*
 * Writes an object that lives in the game's memory back out as protobuf wire bytes, guided by its
 * field table. serialize_object finds the table, reads the has-bits once, then takes the rows in
 * table order and hands each to write_singular or write_repeated. Both call back into
 * serialize_object for sub-messages, with one level less of depth. A nested object is built in a
 * buffer of its own, because its length must go out before its bytes. A field that cannot be read
 * is left out and the walk goes on.
 */
#include <cstring>

#include "reader/fieldtables/repeated_ptrs.h"
#include "reader/reflect/field_table.h"
#include "reader/reflect/object_read.h"
#include "reader/reflect/proto_object.h"
#include "reader/reflect/wire_out.h"

namespace qm::reader {
namespace {

using enum ProtoFieldKind;
using Buffer = std::vector<std::uint8_t>;

constexpr std::uint32_t kMatchInfoField = 2;

// What stays the same through one walk, passed down the recursion by reference. It holds
// references itself, so the overlay and the memory reader must outlive the walk.
struct Walk {
  const ReflectionOverlay& live;
  MemoryRead& memory;
  std::uint64_t image_lo;
  std::uint64_t image_hi;
};

// Declared ahead because the two writers below recurse into it.
void serialize_object(const Walk& walk, std::uint64_t address, std::string_view message, std::uint32_t depth,
                      Buffer& out);

// Bytes of one scalar element or singular value as it lies in the object.
std::size_t scalar_width(ProtoFieldKind kind) {
  switch (kind) {
    case UInt64:
    case Int64:
    case Double: return 8;
    case Bool: return 1;
    // Meant for the 32-bit kinds. Both writers handle String, Bytes and Message before they ask
    // for a width.
    default: return 4;
  }
}

// Asked only about fields with no recorded presence; a field its has-bit marks is written even
// when it holds zero.
bool is_default(ProtoFieldKind kind, std::uint64_t bits) {
  switch (kind) {
    case Float: return (bits & 0x7FFFFFFFu) == 0;  // +0 and -0; NaN is written
    case Double: return (bits & 0x7FFFFFFFFFFFFFFFull) == 0;
    default: return bits == 0;
  }
}

// One value with its key, in the wire form its type declares: fixed-width
// for the fixed types, zigzag for the sint types, a varint otherwise.
void write_scalar(Buffer& out, std::uint32_t number, ProtoFieldKind kind, DescriptorType type, std::uint64_t bits) {
  auto fixed = [&](WireType wire, int bytes) {
    append_key(out, number, wire);
    append_le(out, bits, bytes);
  };
  auto varint = [&](std::uint64_t value) {
    append_key(out, number, WireType::Varint);
    append_varint(out, value);
  };
  // The bits arrive zero-extended, so an int32 of -1 is 0xFFFFFFFF here; reading the low half as
  // signed brings the sign back.
  const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
  switch (kind) {
    case Float: return fixed(WireType::ThirtyTwoBit, 4);
    case Double: return fixed(WireType::SixtyFourBit, 8);
    // Whatever nonzero byte the object holds, the wire gets 1.
    case Bool: return varint(bits != 0 ? 1 : 0);
    case UInt32:
      if (type == DescriptorType::Fixed32) return fixed(WireType::ThirtyTwoBit, 4);
      return varint(static_cast<std::uint32_t>(bits));
    case Int32:
    case Enum:
      if (type == DescriptorType::SFixed32) return fixed(WireType::ThirtyTwoBit, 4);
      if (type == DescriptorType::SInt32) return varint(zigzag32(low));
      // Protobuf sends a negative int32 or enum sign-extended to 64 bits: -1 goes out as
      // 0xFFFFFFFFFFFFFFFF in ten bytes. Without the widening, a reader would see 4294967295 in a
      // 64-bit field.
      return varint(static_cast<std::uint64_t>(static_cast<std::int64_t>(low)));
    case UInt64:
      if (type == DescriptorType::Fixed64) return fixed(WireType::SixtyFourBit, 8);
      return varint(bits);
    case Int64:
      if (type == DescriptorType::SFixed64) return fixed(WireType::SixtyFourBit, 8);
      if (type == DescriptorType::SInt64) return varint(zigzag64(static_cast<std::int64_t>(bits)));
      return varint(bits);
    default: return;
  }
}

// String rows are text (invalid UTF-8 replaced); bytes rows go out as they
// lie, since their content is arbitrary binary data.
std::optional<Buffer> string_payload(MemoryRead& memory, std::uint64_t string_object, ProtoFieldKind kind) {
  if (kind == Bytes) return proto_string_bytes_read(memory, string_object);
  auto text = proto_string_read(memory, string_object);
  if (!text) return std::nullopt;
  return Buffer(text->begin(), text->end());
}

// The has-bits words of an object, read once for all its fields. Nothing
// when the table keeps none; a failed read marks nothing present.
struct Presence {
  // True with no words means that the has-bits exist but could not be read.
  bool known = false;
  std::vector<std::uint32_t> words;

  // nullopt: the row's presence is not recorded; false also when unreadable.
  std::optional<bool> present(const FieldTable& table, std::size_t row) const {
    if (!known || !table.has_presence(row)) return std::nullopt;
    // Bits are numbered across 32-bit words: has_bit 37 is bit 5 of word 1.
    const std::uint32_t bit = table.form(row).has_bit;
    if (bit / 32 >= words.size()) return false;
    return ((words[bit / 32] >> (bit % 32)) & 1u) != 0;
  }
};

// The number of words follows from the highest has-bit in the table: a highest bit of 33 needs 33
// / 32 + 1 = 2 words, read as 8 bytes.
Presence presence_read(MemoryRead& memory, std::uint64_t address, const FieldTable& table) {
  Presence presence;
  if (table.has_bits_offset == kNoEntry) return presence;
  std::uint32_t words = 0;
  for (std::size_t row = 0; row < table.rows.size(); ++row)
    if (table.has_presence(row)) words = std::max(words, table.form(row).has_bit / 32 + 1);
  if (words == 0) return presence;
  // Set before the read, so that a failed one leaves known true and words empty. present() then
  // answers false for the recorded rows rather than sending them to the non-default test.
  presence.known = true;
  auto bytes = memory.read_bytes(address + table.has_bits_offset, std::size_t{words} * 4);
  if (!bytes) return presence;
  presence.words.resize(words);
  std::memcpy(presence.words.data(), bytes->data(), bytes->size());
  return presence;
}

// Presence has three states here: false skips the field, true writes it even at its default value,
// and nullopt writes it only when the value is not the default.
void write_singular(const Walk& walk, const FieldTable& table, std::size_t index, std::optional<bool> present,
                    std::uint64_t field, std::uint32_t depth, Buffer& out) {
  const ProtoFieldEntry& row = table.rows[index];
  MemoryRead& memory = walk.memory;
  // An empty optional does not compare equal to false, so unrecorded presence passes this line.
  if (present == false) return;
  const bool marked = present == true;
  switch (row.kind) {
    case String:
    case Bytes: {
      auto tagged = memory.read_u64(field);
      // A failure at any link of this chain leaves payload empty, and the field is then dropped
      // even if its has-bit is set.
      auto object = tagged ? proto_string_object(*tagged) : std::nullopt;
      auto payload = object ? string_payload(memory, *object, row.kind) : std::nullopt;
      if (!payload || (!marked && payload->empty())) return;
      proto_write_len_delimited(out, row.field_number, *payload);
      return;
    }
    case Message: {
      auto pointer = memory.read_u64(field);
      if (!pointer || *pointer == 0 || !row.nested_type) return;
      if (*pointer >= walk.image_lo && *pointer < walk.image_hi) return;
      Buffer nested;
      // depth is at least 1 here, since serialize_object returns at 0 before it calls a writer, so
      // the subtraction cannot wrap. At the depth limit the sub-message still goes out, with a
      // length of zero.
      serialize_object(walk, *pointer, *row.nested_type, depth - 1, nested);
      proto_write_len_delimited(out, row.field_number, nested);
      return;
    }
    default: {
      // Zeroed because all 8 bytes are copied into bits below while only width of them are read;
      // the rest must be zero for is_default and the varints.
      std::uint8_t bytes[8] = {};
      const std::size_t width = scalar_width(row.kind);
      if (!memory.read_into(field, std::span<std::uint8_t>(bytes, width))) return;
      std::uint64_t bits = 0;
      std::memcpy(&bits, bytes, 8);
      if (!marked && is_default(row.kind, bits)) return;
      write_scalar(out, row.field_number, row.kind, table.form(index).type, bits);
    }
  }
}

void write_repeated(const Walk& walk, const FieldTable& table, std::size_t index, std::uint64_t field,
                    std::uint32_t depth, Buffer& out) {
  const ProtoFieldEntry& row = table.rows[index];
  MemoryRead& memory = walk.memory;
  switch (row.kind) {
    case String:
    case Bytes:
      for (std::uint64_t element : proto_repeated_ptrs_read(memory, field))
        if (auto payload = string_payload(memory, element, row.kind))
          proto_write_len_delimited(out, row.field_number, *payload);
      return;
    case Message:
      if (!row.nested_type) return;
      for (std::uint64_t element : proto_repeated_ptrs_read(memory, field)) {
        // A new buffer for each element. An element that yields no bytes is still written with
        // length zero, which keeps the list's count and order.
        Buffer nested;
        serialize_object(walk, element, *row.nested_type, depth - 1, nested);
        proto_write_len_delimited(out, row.field_number, nested);
      }
      return;
    default: {
      // Each element gets its own key, so the list goes out unpacked, a form protobuf parsers also
      // accept for packed fields. Zeros are written too, since dropping them would shift the
      // elements after them.
      const RepeatedScalars elements = repeated_scalar_read(memory, field, scalar_width(row.kind));
      for (std::size_t i = 0; i < elements.size(); ++i)
        write_scalar(out, row.field_number, row.kind, table.form(index).type, elements.bits(i));
    }
  }
}

// At depth 0, or for a message without a table, nothing is appended; the caller sees an empty
// payload rather than an error.
void serialize_object(const Walk& walk, std::uint64_t address, std::string_view message, std::uint32_t depth,
                      Buffer& out) {
  if (depth == 0) return;
  const auto table = field_table_find(walk.live, message);
  if (!table) return;
  const Presence presence = presence_read(walk.memory, address, *table);
  for (std::size_t i = 0; i < table->rows.size(); ++i) {
    const std::uint64_t field = address + table->rows[i].offset;
    if (table->rows[i].repeated)
      write_repeated(walk, *table, i, field, depth, out);
    else
      write_singular(walk, *table, i, presence.present(*table, i), field, depth, out);
  }
}

}  // namespace

// The payload must not point into out: appending the key may reallocate the vector and leave the
// span dangling.
void proto_write_len_delimited(std::vector<std::uint8_t>& out, std::uint32_t field_number,
                               std::span<const std::uint8_t> payload) {
  append_key(out, field_number, WireType::LengthDelimited);
  append_varint(out, payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
}

std::vector<std::uint8_t> proto_object_serialize(const ReflectionOverlay& live, MemoryRead& memory,
                                                 std::uint64_t address, std::string_view message,
                                                 std::uint64_t image_lo, std::uint64_t image_hi, std::uint32_t depth) {
  Buffer out;
  serialize_object(Walk{live, memory, image_lo, image_hi}, address, message, depth, out);
  return out;
}

std::vector<std::uint8_t> match_info_object_serialize(const ReflectionOverlay& live, MemoryRead& memory,
                                                      std::uint64_t address, std::uint64_t image_lo,
                                                      std::uint64_t image_hi) {
  const Buffer info = proto_object_serialize(live, memory, address, "CMsgMatchMetaDataContents.MatchInfo", image_lo,
                                             image_hi, kProtoDepth);
  // The finished match info goes into a second buffer because its length comes first. An empty one
  // still gives two bytes, the key 0x12 (2 << 3 | 2) and the length 0.
  Buffer contents;
  proto_write_len_delimited(contents, kMatchInfoField, info);
  return contents;
}

}  // namespace qm::reader
