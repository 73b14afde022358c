/*
 * Builds the memory of a fake game in dependency order: the controllers first, then the element
 * arrays, then the vector headers that point at them, and last the schema that describes the
 * fields. The offset constants serve twice, once to place the data and once to declare the fields,
 * so an offset changed through its constant stays the same in both. Tests start a game from the
 * returned layout and then rewrite counts and pointers through the two named places.
 */
#pragma once
// Two player controllers whose PlayerDataGlobal_t carries the build lab's
// vectors: the remote player in lobby slot 3 with empty vectors, the local
// player in slot 5 with three ability upgrade elements (one of item 0) and
// three stat-viewer values (one of a value type the enum lacks). The
// headers of the local player's vectors are the places "upgrades" and
// "stat_values" (count at +0, elements at +8).
#include <cstdint>

#include "fake_game/code_globals.h"
#include "fake_game/entity_system.h"
#include "fake_game/layout.h"
#include "fake_game/schema_system.h"

namespace qm::reader::test {

inline constexpr std::uint32_t kLocalFlag = 0x500, kLobbySlot = 0x600, kPlayerData = 0x8F0;
inline constexpr std::uint32_t kUpgradesField = 0x00, kStatValuesField = 0x18;
// The declared size of the value class is 64, so the third value is found at 144 by the vector's
// stride but would be sought at 128 by the class size.
inline constexpr std::uint32_t kUpgradeSize = 12, kStatStride = 72;  // the stride the vector type gives
inline constexpr std::uint32_t kClipSize = 7, kUnknownValueType = 99;

inline fake_game::Layout buildlab_scenario() {
  using Builder = fake_game::SchemaBuilder;
  fake_game::Layout layout;
  // Kept outside the block because the vector headers are written into this controller after the
  // entity builder is gone.
  std::uint64_t local = 0;
  {
    fake_game::EntitySystemBuilder entities(layout);
    const std::uint64_t remote = entities.add(1, "CCitadelPlayerController", 0x1000);
    local = entities.add(2, "CCitadelPlayerController", 0x1000);
    layout.put<std::uint32_t>(remote + kLobbySlot, 3);
    layout.put<std::uint32_t>(local + kLobbySlot, 5);
    layout.put<std::uint8_t>(local + kLocalFlag, 1);
  }
  const std::uint64_t upgrades = layout.alloc(3 * kUpgradeSize);
  // The upper half of the second number has four bits set for item 101 and one for item 202,
  // matching the 4 and 1 the reads test expects.
  const std::uint32_t upgrade_rows[][2] = {{101, 0x000F0000}, {0, 0x00010000}, {202, 0x00010003}};
  for (std::uint32_t i = 0; i < 3; ++i) {
    layout.put<std::uint32_t>(upgrades + i * kUpgradeSize, upgrade_rows[i][0]);
    layout.put<std::uint32_t>(upgrades + i * kUpgradeSize + 4, upgrade_rows[i][1]);
  }
  const std::uint64_t stats = layout.alloc(3 * kStatStride);
  const std::uint32_t stat_types[] = {kClipSize, kUnknownValueType, 3};
  const float stat_values[] = {30.0f, 1.0f, 0.25f};
  for (std::uint32_t i = 0; i < 3; ++i) {
    // The sources are 700, 701 and 702, so a result of 700 and 702 shows that the middle value was
    // the one left out.
    layout.put<std::uint32_t>(stats + i * kStatStride + 48, 700 + i);
    layout.put<std::uint32_t>(stats + i * kStatStride + 52, stat_types[i]);
    layout.put<float>(stats + i * kStatStride + 56, stat_values[i]);
  }
  const std::uint64_t header = local + kPlayerData;
  layout.put<std::int32_t>(header + kUpgradesField, 3);
  layout.put<std::uint64_t>(header + kUpgradesField + 8, upgrades);
  layout.put<std::int32_t>(header + kStatValuesField, 3);
  layout.put<std::uint64_t>(header + kStatValuesField + 8, stats);
  layout.name("upgrades", header + kUpgradesField);
  layout.name("stat_values", header + kStatValuesField);

  Builder b(layout);
  // The type object must exist before the class that refers to it, since the field declaration
  // below takes its address.
  const std::uint64_t vector_type = b.alloc(0x50);
  b.put<std::uint8_t>(vector_type + 25, 2);
  b.put<std::uint16_t>(vector_type + 64, kStatStride);
  // Value type 99 has no enumerator here, which leaves the second value without a name.
  const Builder::Enumerator value_types[] = {{"EClipSize", kClipSize}, {"EMaxHealth", 3}};
  const std::uint64_t value_type = b.enum_type("EStatsType", 4, value_types);
  const std::uint64_t bindings[] = {
      b.binding("CCitadelPlayerController",
                b.class_info({"CCitadelPlayerController", 0x1000,
                              {{"m_bIsLocalPlayerController", kLocalFlag},
                               {"m_unLobbyPlayerSlot", kLobbySlot},
                               {"m_PlayerDataGlobal", kPlayerData}}})),
      b.binding("PlayerDataGlobal_t", b.class_info({"PlayerDataGlobal_t", 0x100,
                                                    {{"m_vecAbilityUpgradeState", kUpgradesField},
                                                     {"m_vecStatViewerModifierValues", kStatValuesField, vector_type}}})),
      b.binding("AbilityUpgradeState_t",
                b.class_info({"AbilityUpgradeState_t", kUpgradeSize, {{"m_ItemID", 0}, {"m_nUpgradeInfo", 4}}})),
      b.binding("CitadelAbilityUpgradeInfoPacked_t",
                b.class_info({"CitadelAbilityUpgradeInfoPacked_t", 4, {{"m_Value", 0}}})),
      b.binding("StatViewerModifierValues_t",
                b.class_info({"StatViewerModifierValues_t", 64,
                              {{"m_SourceModifierID", 48}, {"m_eValType", 52, value_type}, {"m_flValue", 56}}})),
  };
  const std::uint64_t scopes[] = {b.scope("client.dll", bindings)};
  // Comes last because the global has to hold the address that the finished schema system returns.
  fake_game::global_with_pattern(layout, fake_game::kSchemaSystemPattern, b.system(scopes));
  return layout;
}

}  // namespace qm::reader::test
