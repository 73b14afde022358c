#pragma once
// The value of one field of a game object, decoded by its schema type name
// into the JSON the modifier dump shows: numbers, texts, enumerator names,
// and entities shown as a player's slot or a class name.
#include <cstdint>
#include <optional>

#include "reader/entity/entity_list.h"
#include "reader/memory/memory_read.h"
#include "reader/modifiers/modifier_field.h"
#include "reader/schema/schema_index.h"

namespace qm::reader {

struct FieldDecodeContext {
  MemoryRead& memory;
  const SchemaIndex& schema;
  const EntityList& entities;
  const SlotByPawn& slot_by_pawn;
};

// The field at `address`; none when its type is not one the dump shows,
// when a read fails, or when the value is one the dump leaves out (a
// non-finite float, an empty text, a pointer to something not a player).
std::optional<Json> modifier_field_decode(const FieldDecodeContext& context, const SchemaField& field,
                                          std::uint64_t address);

// round(x·100)/100 in single precision, as the double that the result's
// shortest text reads back as (1.23, not 1.2300000190734863); null when
// not finite.
Json float32_hundredths(float value);

}  // namespace qm::reader
