#pragma once
// What the build lab's sheet of one player is computed from, copied out of
// the reader in one hold of its lock: the player as the last roster read
// shows them, the ability upgrades bought and the stat viewer's modifier
// values of their controller.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reader/roster/live_snapshot.h"

namespace qm::reader {

class GameReader;

struct AbilityUpgradeRecord {
  std::uint32_t item_id = 0;  // never 0
  std::uint32_t tier = 0;     // set bits among bits 16 to 19 of `packed`
  std::uint32_t packed = 0;
  bool operator==(const AbilityUpgradeRecord&) const = default;
};

struct StatViewerRecord {
  std::string value_type;  // the enumerator name of the value's type
  double value = 0;
  std::uint32_t source_modifier_id = 0;  // 0 when unreadable
  bool operator==(const StatViewerRecord&) const = default;
};

struct PlayerSheetInputs {
  std::optional<LivePlayer> player;  // none when no such player
  std::vector<AbilityUpgradeRecord> upgrades;
  std::vector<StatViewerRecord> stat_viewer;
};

// The player in lobby slot `slot`, or the local player for a negative slot,
// with what their controller holds. The controller is found by the chosen
// player's own slot, so the abilities read are that player's or none, never
// another player's. Nothing of a player while detached.
PlayerSheetInputs player_sheet_read(GameReader& reader, std::int32_t slot);

}  // namespace qm::reader
