#pragma once
// The modifiers of one entity: its modifier property holds a vector of
// pointers to modifier objects, each a CBaseModifier (or a class derived
// from it) whose class name comes from its run-time type information.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reader/entity/entity_list.h"
#include "reader/memory/memory_read.h"
#include "reader/modifiers/modifier_caches.h"
#include "reader/symbols/string_token.h"
#include "reader/schema/schema_index.h"

namespace qm::reader {

struct ModifierEntry {
  std::string class_name;     // "?" when the type information cannot be read
  std::string source_name;    // the name of subclass_id; empty for 0
  std::string caster_class;   // empty when the caster handle names no entity
  std::string ability_class;  // likewise for the ability handle
  std::uint64_t address = 0;  // the modifier object
  std::uint64_t caster_address = 0;
  std::uint32_t serial = 0;
  std::uint32_t subclass_id = 0;
  float duration = 0;
  float creation_time = 0;
  std::int16_t stack_count = 0;
  std::int16_t max_stack_count = 0;
  bool disabled = false;
  bool operator==(const ModifierEntry&) const = default;
};

// The entity's modifiers in the order of the game's vector. Never fails:
// an unreadable or implausible property or vector gives an empty list, a
// modifier that cannot be read is left out. A modifier class new to
// `class_names` costs one read of its type information.
std::vector<ModifierEntry> modifier_list_read(MemoryRead& memory, const EntityList& entities,
                                              const SchemaIndex& schema, const StringTokenMap& tokens,
                                              std::uint64_t entity, ModifierClassNameCache& class_names);

// Where the fields of the modifier property and of a modifier lie.
struct ModifierLayout {
  std::uint32_t property, vector;  // the entity's modifier property, its vector
  std::uint32_t serial, creation_time, duration, caster, ability, subclass, stacks, max_stacks, disabled;
  // The bytes of a modifier read in one piece: up to the last of its
  // fields plus a word. Its first word is the virtual table's address.
  std::size_t span;
};

// The room a list read works in, kept by a caller that reads lists again
// and again (the live tick) so that no read allocates it anew.
struct ModifierListScratch {
  // Taken from the schema by the first read after the scratch was made or
  // cleared: a caller clears it for each pass over the game.
  std::optional<ModifierLayout> layout;
  std::vector<std::uint64_t> pointers;
  std::vector<std::uint8_t> bytes;
  std::vector<ReadSpan> spans;
  std::vector<std::uint64_t> vtables;  // of the entries of one batch
  std::vector<std::size_t> unnamed;    // entries whose class is not cached yet
  std::vector<std::uint32_t> serials;
};

// The same list written over `entries`: an entry that was there keeps the
// room of its texts, so a list that changes little from one read to the
// next costs no allocation.
void modifier_list_read_into(MemoryRead& memory, const EntityList& entities, const SchemaIndex& schema,
                             const StringTokenMap& tokens, std::uint64_t entity, ModifierClassNameCache& class_names,
                             std::vector<ModifierEntry>& entries, ModifierListScratch& scratch);

// The same, for a caller that keeps what the last read of this list took
// from the game (`kept`, empty at first): when the game holds the very
// bytes it held then and `entities_same` says the entity list is the one
// that read resolved its handles in, `entries` are what a decode would
// write again and are left as they are. Returns whether they were written.
bool modifier_list_refresh(MemoryRead& memory, const EntityList& entities, const SchemaIndex& schema,
                           const StringTokenMap& tokens, std::uint64_t entity, ModifierClassNameCache& class_names,
                           std::vector<ModifierEntry>& entries, ModifierListScratch& scratch,
                           std::vector<std::uint8_t>& kept, bool entities_same);

}  // namespace qm::reader
