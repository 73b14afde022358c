/*
 * Works out where each message's fields lie in its object from a file's descriptor and its two
 * index arrays. file_fields_derive parses the descriptor, flattens its messages into a list and
 * pairs the i-th message with the i-th entry of schemas[]. offsets_header_calibrate tests whether
 * that pairing holds and yields the header length, which message_derive needs to find the field
 * offsets. A structural check that fails rejects the whole file with a reason, while doubtful
 * has-bits are merely dropped. offsets_read_count comes earlier: it sizes the read of offsets[].
 */
#include "reader/reflect_live/derive_fields.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <google/protobuf/descriptor.pb.h>

namespace qm::reader {
namespace {

namespace pb = google::protobuf;

constexpr std::uint32_t kOffsetsReadMax = 64512;
// Room past the start of the highest has-bit block for the entries of that block. With the cap
// above it makes 64512 + 1024 = 65536 entries.
constexpr std::uint32_t kOffsetsReadSlack = 1024;
constexpr std::uint32_t kObjectPrefix = 16;  // the vtable pointer and the metadata
constexpr std::uint32_t kHeaderMin = 4;
constexpr std::uint32_t kHeaderMax = 8;

// The parts used of a four-number schemas[] entry; the third number is not kept. Both indexes
// count entries of offsets[], and kNoEntry means the message has no such block.
struct SchemaEntry {
  std::uint32_t offsets_index;
  std::uint32_t has_bits_index;
  std::uint32_t object_size;
};

SchemaEntry schema_entry(std::span<const std::uint32_t> schemas, std::size_t i) {
  // Not bounds-checked: i must be below schemas.size() / 4. file_fields_derive ensures this by
  // requiring as many messages as entries.
  return {schemas[4 * i], schemas[4 * i + 1], schemas[4 * i + 3]};
}

using NamedMessages = std::vector<std::pair<std::string, const pb::DescriptorProto*>>;

// Nested messages come before the one that holds them: Outer with Inner inside gives
// "Outer.Inner", then "Outer". The list points into the parsed descriptor, which must outlive it.
void post_order(const pb::DescriptorProto& message, const std::string& name, NamedMessages& out) {
  for (const pb::DescriptorProto& nested : message.nested_type()) post_order(nested, name + "." + nested.name(), out);
  out.emplace_back(name, &message);
}

// The other order, with the outer message first: "Outer", then "Outer.Inner".
void pre_order(const pb::DescriptorProto& message, const std::string& name, NamedMessages& out) {
  out.emplace_back(name, &message);
  for (const pb::DescriptorProto& nested : message.nested_type()) pre_order(nested, name + "." + nested.name(), out);
}

NamedMessages file_messages(const pb::FileDescriptorProto& file, bool nested_first) {
  NamedMessages out;
  for (const pb::DescriptorProto& message : file.message_type()) {
    if (nested_first)
      post_order(message, message.name(), out);
    else
      pre_order(message, message.name(), out);
  }
  return out;
}

// The number of bookkeeping entries before each message's field offsets,
// the same for every message that keeps has-bits when the list is in the
// order of schemas[].
Result<std::uint32_t> offsets_header_calibrate(const NamedMessages& messages, std::span<const std::uint32_t> schemas) {
  std::optional<std::uint32_t> header;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const SchemaEntry entry = schema_entry(schemas, i);
    // Without a has-bit block nothing marks where the offsets end, so this message cannot help to
    // calibrate.
    if (entry.offsets_index == kNoEntry || entry.has_bits_index == kNoEntry) continue;
    const std::string& name = messages[i].first;
    if (entry.has_bits_index < entry.offsets_index) return Errf("{}: has_bits_index < offsets_index", name);
    const std::uint32_t span = entry.has_bits_index - entry.offsets_index;
    const auto fields = static_cast<std::uint32_t>(messages[i].second->field_size());
    if (span < fields) return Errf("{}: {} fields but only {} offsets", name, fields, span);
    const std::uint32_t own = span - fields;
    if (!header)
      header = own;
    else if (own != *header)
      return Errf("{}: header {} != {} (misaligned order)", name, own, *header);
  }
  if (!header) return Err("no message with has-bits to calibrate the header");
  // Catches a pairing that is consistent but wrong, such as a single message with has-bits, which
  // has nothing to disagree with.
  if (*header < kHeaderMin || *header > kHeaderMax) return Errf("implausible header size {}", *header);
  return *header;
}

struct KindOf {
  ProtoFieldKind kind;
  DescriptorType type;
};

// The kind says how the value lies in the object, the type how it is written on the wire. SInt32
// and SFixed32 both lie there as Int32, and the serializer needs the type to tell them apart.
KindOf kind_of(const pb::FieldDescriptorProto& field) {
  using enum ProtoFieldKind;
  const int raw = field.has_type() ? static_cast<int>(field.type()) : 0;
  // The range is tested before the cast; a missing type (0) or a number outside 1..18 becomes
  // Double.
  const auto type = raw >= 1 && raw <= 18 ? static_cast<DescriptorType>(raw) : DescriptorType::Double;
  switch (type) {
    case DescriptorType::Float: return {Float, type};
    case DescriptorType::Int64:
    case DescriptorType::SFixed64:
    case DescriptorType::SInt64: return {Int64, type};
    case DescriptorType::UInt64:
    case DescriptorType::Fixed64: return {UInt64, type};
    case DescriptorType::Int32:
    case DescriptorType::SFixed32:
    case DescriptorType::SInt32: return {Int32, type};
    case DescriptorType::Fixed32:
    case DescriptorType::UInt32: return {UInt32, type};
    case DescriptorType::Bool: return {Bool, type};
    case DescriptorType::String: return {String, type};
    case DescriptorType::Group:
    case DescriptorType::Message: return {Message, type};
    case DescriptorType::Bytes: return {Bytes, type};
    case DescriptorType::Enum: return {Enum, type};
    default: return {Double, DescriptorType::Double};
  }
}

// ".pkg.Outer.Inner" in package "pkg" is "Outer.Inner", the key of its table.
std::string nested_type_name(std::string_view type_name, const std::string& package) {
  while (type_name.starts_with('.')) type_name.remove_prefix(1);
  // The dot after the package must match too, or package "pkg" would also cut into "pkgx.Foo". The
  // size test comes first so that the index is in range. Names from other packages stay whole.
  if (!package.empty() && type_name.size() > package.size() && type_name.starts_with(package) &&
      type_name[package.size()] == '.')
    type_name.remove_prefix(package.size() + 1);
  return std::string(type_name);
}

// The has-bits words must lie inside the object past its prefix, and a
// field's bit must be one of the message's (the runtime gives at most one a
// field); data that says otherwise is treated as keeping no has-bits.
std::uint32_t has_bits_word_offset(std::span<const std::uint32_t> offsets, const SchemaEntry& entry) {
  if (entry.has_bits_index == kNoEntry) return kNoEntry;
  // The first entry of a message's block is the offset of its has-bits words. The index is in
  // range because message_derive has already checked the entry after it.
  const std::uint32_t at = offsets[entry.offsets_index];
  if (at == kNoEntry || at < kObjectPrefix) return kNoEntry;
  // A size of 0 or kNoEntry counts as unknown, and the upper bound is then not tested.
  if (entry.object_size != 0 && entry.object_size != kNoEntry && at >= entry.object_size) return kNoEntry;
  return at;
}

std::uint32_t field_has_bit(std::span<const std::uint32_t> offsets, const SchemaEntry& entry,
                            std::uint32_t has_bits_offset, std::size_t j, std::size_t field_count) {
  if (has_bits_offset == kNoEntry) return kNoEntry;
  // Computed in 64 bits so that a huge index from game memory cannot wrap around and pass the
  // range test.
  const std::uint64_t index = std::uint64_t{entry.has_bits_index} + j;
  if (index >= offsets.size() || offsets[index] == kNoEntry) return kNoEntry;
  const std::uint32_t bit = offsets[index];
  if (bit >= field_count) return kNoEntry;
  // The end of the word that holds the bit: with the words at 16, bit 37 lies in word 1, which
  // ends at 16 + 4 + 4 = 24. The whole word must fit in the object.
  const std::uint64_t word_end = has_bits_offset + 4ull * (bit / 32) + 4;
  if (entry.object_size != 0 && entry.object_size != kNoEntry && word_end > entry.object_size) return kNoEntry;
  return bit;
}

Result<DerivedMessage> message_derive(std::string_view file, const std::string& package, const std::string& name,
                                      const pb::DescriptorProto& descriptor, const SchemaEntry& entry,
                                      std::span<const std::uint32_t> offsets, std::uint32_t header) {
  DerivedMessage message{name, entry.object_size, kNoEntry, {}};
  // Kept as a message without fields, so the result still has one message for each schemas[]
  // entry.
  if (entry.offsets_index == kNoEntry) return message;
  // The second entry of the block must be the metadata offset, 8, just past the vtable pointer.
  // This also proves that the block's start lies inside offsets[].
  const std::uint64_t metadata = std::uint64_t{entry.offsets_index} + 1;
  if (metadata >= offsets.size() || offsets[metadata] != 8)
    return Errf("{}: {}: offsets[{}+1] != 8 (header layout changed)", file, name, entry.offsets_index);
  const bool sized = entry.object_size != 0 && entry.object_size != kNoEntry;
  message.has_bits_offset = has_bits_word_offset(offsets, entry);

  for (int j = 0; j < descriptor.field_size(); ++j) {
    const pb::FieldDescriptorProto& field = descriptor.field(j);
    const std::uint64_t index = std::uint64_t{entry.offsets_index} + header + static_cast<std::uint64_t>(j);
    if (index >= offsets.size()) return Errf("{}: {}: offsets[] too short", file, name);
    const std::uint32_t offset = offsets[index];
    // A field with no offset is left out of the result; it is not an error.
    if (offset == kNoEntry) continue;
    if (sized && offset >= entry.object_size)
      return Errf("{}: {}.{} offset {:#x} >= object_size {:#x}", file, name, field.name(), offset, entry.object_size);
    if (offset < kObjectPrefix)
      return Errf("{}: {}.{} offset {:#x} inside the vptr/metadata", file, name, field.name(), offset);

    const KindOf kind = kind_of(field);
    DerivedField derived;
    derived.name = field.name();
    derived.number = static_cast<std::uint32_t>(field.number());
    derived.offset = offset;
    derived.kind = kind.kind;
    derived.repeated = field.label() == pb::FieldDescriptorProto::LABEL_REPEATED;
    // A message field without a type name cannot be walked into: it stays
    // without a nested type, as opaque as a compiled row without one.
    if (kind.kind == ProtoFieldKind::Message) {
      std::string nested = nested_type_name(field.type_name(), package);
      if (!nested.empty()) derived.nested_type = std::move(nested);
    }
    derived.type = kind.type;
    derived.has_bit = field_has_bit(offsets, entry, message.has_bits_offset, static_cast<std::size_t>(j),
                                    static_cast<std::size_t>(descriptor.field_size()));
    message.fields.push_back(std::move(derived));
  }
  return message;
}

}  // namespace

// Uses the highest has-bit index as the measure: 3000 gives 3000 + 1024 = 4024 entries, and no
// has-bits at all gives 1024. A trailing group of fewer than four numbers is ignored.
std::size_t offsets_read_count(std::span<const std::uint32_t> schemas) {
  std::optional<std::uint32_t> highest;
  for (std::size_t i = 0; i + 4 <= schemas.size(); i += 4) {
    const std::uint32_t has_bits_index = schemas[i + 1];
    if (has_bits_index != kNoEntry) highest = std::max(highest.value_or(0), has_bits_index);
  }
  if (!highest) return kOffsetsReadSlack;
  return std::size_t{std::min(*highest, kOffsetsReadMax)} + kOffsetsReadSlack;
}

Result<FileDerivation> file_fields_derive(std::string_view file, const ReflectionArrays& arrays) {
  pb::FileDescriptorProto descriptor;
  // The parser takes its length as an int, so the size is tested before the cast. The partial
  // parse accepts a descriptor that lacks required fields.
  if (arrays.descriptor.size() > static_cast<std::size_t>(INT32_MAX) ||
      !descriptor.ParsePartialFromArray(arrays.descriptor.data(), static_cast<int>(arrays.descriptor.size())))
    return Errf("{}: descriptor decode: not a valid FileDescriptorProto ({} bytes)", file, arrays.descriptor.size());

  const std::size_t entries = arrays.schemas.size() / 4;
  if (entries == 0) return Errf("{}: empty schemas[]", file);
  const NamedMessages nested_first = file_messages(descriptor, true);
  // Both orders hold the same messages, so comparing the count once is enough.
  if (nested_first.size() != entries)
    return Errf("{}: descriptor has {} messages, schemas[] has {}", file, nested_first.size(), entries);

  NamedMessages chosen = nested_first;
  auto header = offsets_header_calibrate(nested_first, arrays.schemas);
  // The outer-first order is tried only when nested-first does not calibrate. If neither does, the
  // error carries both reasons.
  if (!header) {
    NamedMessages outer_first = file_messages(descriptor, false);
    auto second = offsets_header_calibrate(outer_first, arrays.schemas);
    if (!second) return Errf("{}: post-order: {}; pre-order: {}", file, header.error(), second.error());
    header = second;
    chosen = std::move(outer_first);
  }

  FileDerivation derivation;
  derivation.header = *header;
  derivation.messages.reserve(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    auto message = message_derive(file, descriptor.package(), chosen[i].first, *chosen[i].second,
                                  schema_entry(arrays.schemas, i), arrays.offsets, *header);
    // One message that fails discards those already derived, so a caller never gets part of a
    // file.
    if (!message) return Unexpected(std::move(message).error());
    derivation.messages.push_back(std::move(*message));
  }
  return derivation;
}

}  // namespace qm::reader
