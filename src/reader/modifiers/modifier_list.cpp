#include "reader/modifiers/modifier_list.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/process_handle.h"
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

ModifierLayout modifier_layout(const SchemaIndex& schema) {
  auto at = [&](std::string_view field, std::uint32_t fallback) {
    return offset_or(schema, "CBaseModifier", field, fallback);
  };
  ModifierLayout layout{
      .property = offset_or(schema, "C_BaseEntity", "m_pModifierProp", 0x348),
      .vector = offset_or(schema, "CModifierProperty", "m_vecModifiers", 0x38),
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

// The pointers of the modifier vector into `pointers`; false for a vector
// that holds no modifier worth reading.
bool modifier_pointers(MemoryRead& memory, const ModifierLayout& layout, std::uint64_t entity,
                       ModifierListScratch& scratch) {
  std::vector<std::uint64_t>& pointers = scratch.pointers;
  pointers.clear();
  const std::uint64_t property = memory.read_u64(entity + layout.property).value_or(0);
  if (property < kAddressMin) return false;
  // The vector's header: a u32 count, then the array's address a word on.
  // Either half failing leaves nothing to read, so one read serves both.
  std::uint8_t header[16];
  if (!memory.read_into(property + layout.vector, header))
    return false;
  RecordView view(header);
  const auto count = view.at<std::uint32_t>(0);
  const auto array = view.at<std::uint64_t>(8);
  if (array == 0 || !memory.count_within(caps::kModifiers, count)) return false;
  if (count == 0) return true;
  // An array that cannot be read whole yields no modifier at all.
  scratch.bytes.resize(std::size_t{count} * kPointerSize);
  if (!memory.read_into(array, scratch.bytes)) return true;
  RecordView slots(scratch.bytes);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto pointer = slots.at<std::uint64_t>(std::size_t{i} * kPointerSize);
    if (pointer >= kAddressMin) pointers.push_back(pointer);
  }
  return true;
}

void handle_class_assign(const EntityList& entities, std::uint32_t handle, std::string& class_name,
                         std::uint64_t* address = nullptr) {
  const EntityEntry* entry = entity_at_handle(entities, handle);
  if (entry) class_name.assign(*entry->class_name);
  else class_name.clear();
  if (address) *address = entry ? entry->address : 0;
}

// The fields from the span, over what `entry` held before; a field the
// span does not hold reads as 0. The class name is left to the caller.
void entry_assign(const ModifierLayout& layout, RecordView span, std::uint64_t modifier, const EntityList& entities,
                  const StringTokenMap& tokens, ModifierEntry& entry) {
  auto word = [&](std::uint32_t offset) { return span.holds(offset, 4) ? span.at<std::uint32_t>(offset) : 0u; };
  auto real = [&](std::uint32_t offset) { return span.holds(offset, 4) ? span.at<float>(offset) : 0.0f; };
  auto stacks = [&](std::uint32_t offset) {
    return span.holds(offset, 4) ? span.at<std::int16_t>(offset) : std::int16_t{0};
  };
  entry.address = modifier;
  entry.serial = word(layout.serial);
  entry.subclass_id = word(layout.subclass);
  entry.duration = real(layout.duration);
  entry.creation_time = real(layout.creation_time);
  entry.stack_count = stacks(layout.stacks);
  entry.max_stack_count = stacks(layout.max_stacks);
  entry.disabled = span.holds(layout.disabled, 1) && span.at<std::uint8_t>(layout.disabled) != 0;
  handle_class_assign(entities, word(layout.caster), entry.caster_class, &entry.caster_address);
  handle_class_assign(entities, word(layout.ability), entry.ability_class);
  upgrade_name_assign(tokens, entry.subclass_id, entry.source_name);
}

// The class names of the entries read, by their virtual tables: the cache
// is asked once for the whole list, and a class new to it costs one read
// of its type information, made without the cache's lock.
void class_names_assign(MemoryRead& memory, std::span<ModifierEntry> entries, std::span<const std::uint64_t> vtables,
                        ModifierClassNameCache& cache, std::vector<std::size_t>& unnamed) {
  unnamed.clear();
  cache.with([&](const auto& names) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (auto it = names.find(vtables[i]); it != names.end()) entries[i].class_name.assign(it->second);
      else unnamed.push_back(i);
    }
  });
  for (std::size_t i : unnamed) {
    // Two modifiers of a class new to the cache: the first one read names both.
    const bool named = cache.with([&](const auto& names) {
      auto it = names.find(vtables[i]);
      if (it != names.end()) entries[i].class_name.assign(it->second);
      return it != names.end();
    });
    if (named) continue;
    entries[i].class_name = rtti_class_name_read(memory, entries[i].address).value_or("?");
    cache.with([&](auto& names) { names.insert_or_assign(vtables[i], entries[i].class_name); });
  }
}

// Reads what the list is made of into the scratch: the pointers, then
// every modifier's span (in batches, as many to a batch as one block read
// may hold: all of them, unless the schema's offsets are garbage). False
// when there is nothing to decode.
bool list_bytes_read(MemoryRead& memory, const SchemaIndex& schema, std::uint64_t entity,
                     ModifierListScratch& scratch) {
  if (!scratch.layout) scratch.layout = modifier_layout(schema);
  const ModifierLayout& layout = *scratch.layout;
  scratch.spans.clear();
  if (!modifier_pointers(memory, layout, entity, scratch) || scratch.pointers.empty()) return false;
  if (layout.span > kReadBytesMax) return false;
  const std::vector<std::uint64_t>& pointers = scratch.pointers;
  scratch.bytes.resize(pointers.size() * layout.span);
  std::vector<ReadSpan>& spans = scratch.spans;
  for (std::size_t i = 0; i < pointers.size(); ++i)
    spans.push_back({pointers[i], std::span(scratch.bytes).subspan(i * layout.span, layout.span)});
  const std::size_t batch = std::min(pointers.size(), kReadBytesMax / layout.span);
  for (std::size_t first = 0; first < spans.size(); first += batch)
    memory.read_batch(std::span(spans).subspan(first, std::min(batch, spans.size() - first)));
  return true;
}

// What the read took, in one piece a later read can be compared with: the
// pointers, and each span with whether it arrived.
template <typename Visit>
void taken_each(const ModifierListScratch& scratch, bool read, Visit&& visit) {
  const std::uint8_t flag[2] = {0, 1};
  visit(std::span(&flag[read ? 1 : 0], 1));
  if (!read) return;
  for (const ReadSpan& span : scratch.spans) {
    visit(std::span(reinterpret_cast<const std::uint8_t*>(&span.address), sizeof span.address));
    visit(std::span(&flag[span.ok ? 1 : 0], 1));
    if (span.ok) visit(std::span<const std::uint8_t>(span.out));
  }
}

bool taken_equal(const ModifierListScratch& scratch, bool read, std::span<const std::uint8_t> kept) {
  bool equal = true;
  std::size_t at = 0;
  taken_each(scratch, read, [&](std::span<const std::uint8_t> piece) {
    equal = equal && kept.size() - at >= piece.size() && std::memcmp(kept.data() + at, piece.data(), piece.size()) == 0;
    at += piece.size();
  });
  return equal && at == kept.size();
}

void taken_assign(const ModifierListScratch& scratch, bool read, std::vector<std::uint8_t>& taken) {
  taken.clear();
  taken_each(scratch, read, [&](std::span<const std::uint8_t> piece) { taken.insert(taken.end(), piece.begin(), piece.end()); });
}

// Fills the first entries of `entries` from the spans read, adding where it
// holds too few; returns how many it filled. A modifier that could not be
// read is skipped.
std::size_t entries_decode(MemoryRead& memory, const EntityList& entities, const StringTokenMap& tokens,
                           ModifierClassNameCache& class_names, std::vector<ModifierEntry>& entries,
                           ModifierListScratch& scratch) {
  std::size_t filled = 0;
  std::vector<std::uint64_t>& vtables = scratch.vtables;
  vtables.clear();
  for (const ReadSpan& read : scratch.spans) {
    if (!read.ok) continue;
    if (filled == entries.size()) entries.emplace_back();
    RecordView span(read.out);
    entry_assign(*scratch.layout, span, read.address, entities, tokens, entries[filled++]);
    vtables.push_back(span.at<std::uint64_t>(0));
  }
  class_names_assign(memory, std::span(entries).first(filled), vtables, class_names, scratch.unnamed);
  return filled;
}

}  // namespace

void modifier_list_read_into(MemoryRead& memory, const EntityList& entities, const SchemaIndex& schema,
                             const StringTokenMap& tokens, std::uint64_t entity, ModifierClassNameCache& class_names,
                             std::vector<ModifierEntry>& entries, ModifierListScratch& scratch) {
  // Entries past what this read filled go; those before keep their room.
  const bool read = list_bytes_read(memory, schema, entity, scratch);
  entries.resize(read ? entries_decode(memory, entities, tokens, class_names, entries, scratch) : 0);
}

bool modifier_list_refresh(MemoryRead& memory, const EntityList& entities, const SchemaIndex& schema,
                           const StringTokenMap& tokens, std::uint64_t entity, ModifierClassNameCache& class_names,
                           std::vector<ModifierEntry>& entries, ModifierListScratch& scratch,
                           std::vector<std::uint8_t>& kept, bool entities_same) {
  const bool read = list_bytes_read(memory, schema, entity, scratch);
  if (entities_same && !kept.empty() && taken_equal(scratch, read, kept)) return false;
  taken_assign(scratch, read, kept);
  entries.resize(read ? entries_decode(memory, entities, tokens, class_names, entries, scratch) : 0);
  return true;
}

std::vector<ModifierEntry> modifier_list_read(MemoryRead& memory, const EntityList& entities,
                                              const SchemaIndex& schema, const StringTokenMap& tokens,
                                              std::uint64_t entity, ModifierClassNameCache& class_names) {
  std::vector<ModifierEntry> entries;
  ModifierListScratch scratch;
  modifier_list_read_into(memory, entities, schema, tokens, entity, class_names, entries, scratch);
  return entries;
}

}  // namespace qm::reader
