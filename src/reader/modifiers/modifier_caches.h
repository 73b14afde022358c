#pragma once
// What the modifier reads remember across ticks: a modifier class's name by
// its virtual table, and the fields a class adds on top of CBaseModifier.
// Both only grow while an attach lasts; the reader's reset empties them.
//
// Each sits behind its own lock, held for a look-up or a store only and
// never while the game is read: a miss is looked up, unlocked, read, then
// stored under the lock again.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "reader/schema/schema_index.h"
#include "util/locked.h"
#include "util/text_map.h"

namespace qm::reader {

// A class whose type information could not be read is "?".
using ModifierClassNameCache = Locked<std::unordered_map<std::uint64_t, std::string>>;

// A class's fields, shared with the callers that decode them so that a hit
// copies a pointer rather than the list.
using ModifierFieldList = std::shared_ptr<const std::vector<SchemaField>>;

inline constexpr std::string_view kBaseModifierClass = "CBaseModifier";

// "CBaseModifier" → all its fields with its bases, entered before any
// other class; every other class → only the fields it adds.
using ModifierFieldCache = Locked<TextMap<ModifierFieldList>>;

}  // namespace qm::reader
