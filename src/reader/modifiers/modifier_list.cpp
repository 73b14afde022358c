#include "reader/modifiers/modifier_list.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/process_handle.h"
#include "reader/modifiers/handle_class_name.h"
#include "reader/symbols/rtti_class_name.h"
#include "reader/schema/record_view.h"

namespace qm::reader {
namespace {

// Values below this are not addresses.
constexpr std::uint64_t kAddressMin = 0x10000;
constexpr std::uint32_t kPointerSize = 8;

// Where the schema says a field lies, else where the game has long kept it.
std::uint32_t offset_or(const SchemaIndex& schema, std::string_view class_name, std::string_view field,
                        std::uint32_t fallback) {
  return schema_field_offset(schema, class_name, field).value_or(fallback);
}

struct ModifierLayout {
  std::uint32_t serial, creation_time, duration, caster, ability, subclass, stacks, max_stacks, disabled;
  // The bytes of a modifier read in one piece: up to the last of its
  // fields plus a word. Its first word is the virtual table's address.
  std::size_t span;
};

ModifierLayout modifier_layout(const SchemaIndex& schema) {
  auto at = [&](std::string_view field, std::uint32_t fallback) {
    return offset_or(schema, "CBaseModifier", field, fallback);
  };
  ModifierLayout layout{
      .serial = at("m_nSerialNumber", 0x28),
      .creation_time = at("m_flCreationTime", 0x30),
      .duration = at("m_flDuration", 0x34),
      .caster = at("m_hCaster", 0x38),
      .ability = at("m_hAbility", 0x3C),
      .subclass = at("m_nAbilitySubclassID", 0x5C),
      .stacks = at("m_iStackCount", 0x62),
      .max_stacks = at("m_iMaxStackCount", 0x64),
      .disabled = at("m_bDisabled", 0x71),
      .span = 0,
  };
  layout.span = std::max({layout.serial, layout.creation_time, layout.duration, layout.caster, layout.ability,
                          layout.subclass, layout.stacks, layout.max_stacks, layout.disabled}) +
                std::size_t{8};
  return layout;
}

// The pointers of the modifier vector, or none for a vector that holds no
// modifier worth reading.
std::optional<std::vector<std::uint64_t>> modifier_pointers(MemoryRead& memory, const SchemaIndex& schema,
                                                            std::uint64_t entity) {
  const std::uint64_t property =
      memory.read_u64(entity + offset_or(schema, "C_BaseEntity", "m_pModifierProp", 0x348)).value_or(0);
  if (property < kAddressMin) return std::nullopt;
  // The vector's header: a u32 count, then the array's address a word on.
  // Either half failing leaves nothing to read, so one read serves both.
  std::uint8_t header[16];
  if (!memory.read_into(property + offset_or(schema, "CModifierProperty", "m_vecModifiers", 0x38), header))
    return std::nullopt;
  RecordView view(header);
  const auto count = view.at<std::uint32_t>(0);
  const auto array = view.at<std::uint64_t>(8);
  if (array == 0 || !memory.count_within(caps::kModifiers, count)) return std::nullopt;

  std::vector<std::uint64_t> pointers;
  if (count == 0) return pointers;
  // An array that cannot be read whole yields no modifier at all.
  auto block = memory.read_bytes(array, std::size_t{count} * kPointerSize);
  if (!block) return pointers;
  RecordView slots(*block);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto pointer = slots.at<std::uint64_t>(std::size_t{i} * kPointerSize);
    if (pointer >= kAddressMin) pointers.push_back(pointer);
  }
  return pointers;
}

std::string class_name_of(MemoryRead& memory, std::uint64_t modifier, std::uint64_t vtable,
                          ModifierClassNameCache& cache) {
  std::optional<std::string> hit = cache.with([&](const auto& names) -> std::optional<std::string> {
    if (auto it = names.find(vtable); it != names.end()) return it->second;
    return std::nullopt;
  });
  if (hit) return *std::move(hit);
  std::string name = rtti_class_name_read(memory, modifier).value_or("?");
  cache.with([&](auto& names) { names.insert_or_assign(vtable, name); });
  return name;
}

// The fields from the span; a field the span does not hold reads as 0.
ModifierEntry entry_of(const ModifierLayout& layout, RecordView span, std::uint64_t modifier,
                       const EntityList& entities, const StringTokenMap& tokens) {
  auto word = [&](std::uint32_t offset) { return span.holds(offset, 4) ? span.at<std::uint32_t>(offset) : 0u; };
  auto real = [&](std::uint32_t offset) { return span.holds(offset, 4) ? span.at<float>(offset) : 0.0f; };
  auto stacks = [&](std::uint32_t offset) {
    return span.holds(offset, 4) ? span.at<std::int16_t>(offset) : std::int16_t{0};
  };
  ModifierEntry entry;
  entry.address = modifier;
  entry.serial = word(layout.serial);
  entry.subclass_id = word(layout.subclass);
  entry.duration = real(layout.duration);
  entry.creation_time = real(layout.creation_time);
  entry.stack_count = stacks(layout.stacks);
  entry.max_stack_count = stacks(layout.max_stacks);
  entry.disabled = span.holds(layout.disabled, 1) && span.at<std::uint8_t>(layout.disabled) != 0;
  HandleTarget caster = handle_class_name(entities, word(layout.caster));
  entry.caster_class = std::move(caster.class_name);
  entry.caster_address = caster.address;
  entry.ability_class = handle_class_name(entities, word(layout.ability)).class_name;
  entry.source_name = upgrade_name_lookup(tokens, entry.subclass_id);
  return entry;
}

}  // namespace

std::vector<ModifierEntry> modifier_list_read(MemoryRead& memory, const EntityList& entities,
                                              const SchemaIndex& schema, const StringTokenMap& tokens,
                                              std::uint64_t entity, ModifierClassNameCache& class_names) {
  std::vector<ModifierEntry> entries;
  auto pointers = modifier_pointers(memory, schema, entity);
  if (!pointers || pointers->empty()) return entries;

  // The spans in batches, as many to a batch as one block read may hold
  // (all of them, unless the schema's offsets are garbage): a modifier
  // that cannot be read leaves its span unfilled and is skipped.
  const ModifierLayout layout = modifier_layout(schema);
  if (layout.span > kReadBytesMax) return entries;
  const std::size_t batch = std::min(pointers->size(), kReadBytesMax / layout.span);
  std::vector<std::uint8_t> bytes(batch * layout.span);
  std::vector<ReadSpan> spans;
  for (std::size_t first = 0; first < pointers->size(); first += batch) {
    spans.clear();
    for (std::size_t i = first; i < std::min(first + batch, pointers->size()); ++i)
      spans.push_back({(*pointers)[i], std::span(bytes).subspan((i - first) * layout.span, layout.span)});
    memory.read_batch(spans);
    for (const ReadSpan& read : spans) {
      if (!read.ok) continue;
      RecordView span(read.out);
      ModifierEntry entry = entry_of(layout, span, read.address, entities, tokens);
      entry.class_name = class_name_of(memory, read.address, span.at<std::uint64_t>(0), class_names);
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

}  // namespace qm::reader
