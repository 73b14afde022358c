#pragma once
// The fields a modifier's own class adds on top of CBaseModifier, read
// from the modifier object and decoded by their schema types: what the
// interface shows of a modifier in detail (a shield's amount, a HUD text).
#include <cstdint>
#include <string_view>
#include <vector>

#include "reader/entity/entity_list.h"
#include "reader/memory/memory_read.h"
#include "reader/modifiers/modifier_caches.h"
#include "reader/modifiers/modifier_field.h"
#include "reader/schema/schema_index.h"

namespace qm::reader {

// One entry per field that decodes, in the order of the class's cached
// field list (by offset). A class the schema does not hold, or one that
// adds nothing, dumps nothing. The field list of a class is collected from
// the schema once per cache.
std::vector<ModifierField> modifier_fields_dump(MemoryRead& memory, const SchemaIndex& schema,
                                                const EntityList& entities, const SlotByPawn& slot_by_pawn,
                                                std::string_view class_name, std::uint64_t modifier,
                                                ModifierFieldCache& cache);

}  // namespace qm::reader
