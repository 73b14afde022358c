#pragma once
// What the build lab reads of one player's controller in the attached game:
// the ability upgrades bought and the stat viewer's modifier values. The
// caller holds the reader's lock. Neither read fails: a missing controller
// or an unreadable vector is an empty list, an unreadable element is left
// out.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reader/commands/player_sheet.h"
#include "reader/core/reader_core.h"
#include "reader/entity/entity_list.h"

namespace qm::reader {

inline constexpr std::uint32_t kPlayerDataFallbackOffset = 0x8F0;
inline constexpr std::uint64_t kLowestElementAddress = 0x10000;
inline constexpr std::uint32_t kAbilityUpgradeLimit = 64;
inline constexpr std::uint32_t kStatViewerLimit = 256;

// A game vector: its element count and where its elements start.
struct GameVector {
  std::int32_t count = 0;
  std::uint64_t elements = 0;
};

// The element size of a vector-typed field from its schema type record;
// 0 when the type is no vector or the size is not 1 to 16384.
std::uint32_t schema_vector_elem_size(MemoryRead& memory, std::uint64_t type_record);

// The first controller among `entries` of lobby slot `slot`, or the first
// local one for a negative slot. The game must have a process.
std::optional<std::uint64_t> controller_for_slot(Attached& game, std::span<const EntityEntry> entries,
                                                 std::int32_t slot);

// The controller of lobby slot `slot`, or of the local player for a
// negative slot, among the controllers of a static-world-filtered walk.
std::optional<std::uint64_t> buildlab_controller(Attached& game, std::int32_t slot);

std::vector<AbilityUpgradeRecord> ability_upgrade_states_collect(Attached& game, const GameVector& vector);
std::vector<StatViewerRecord> stat_viewer_values_collect(Attached& game, const GameVector& vector,
                                                         std::uint64_t vector_type);

std::vector<AbilityUpgradeRecord> buildlab_surface_read(Attached& game, std::int32_t slot);
std::vector<StatViewerRecord> buildlab_stat_viewer_read(Attached& game, std::int32_t slot);

}  // namespace qm::reader
