#pragma once
// The fake games the reader operations are tried on: entities with or
// without the game-rules proxy, and a schema that describes them.
#include <cstdint>
#include <vector>

#include "fake_game/code_globals.h"
#include "fake_game/entity_system.h"
#include "fake_game/layout.h"
#include "fake_game/schema_system.h"

namespace qm::reader::test {

inline constexpr std::int32_t kStateOffset = 0x30;
inline constexpr std::int32_t kHeroSelection = 4;

// Two controllers and a team always; the proxy and its game rules when
// asked for, the rules' game-state field in the schema only when
// `state_in_schema`.
inline fake_game::Layout census_scenario(bool with_proxy, bool state_in_schema = true) {
  fake_game::Layout layout;
  const std::uint64_t rules = layout.alloc(0x100);
  layout.put<std::int32_t>(rules + kStateOffset, kHeroSelection);
  {
    fake_game::EntitySystemBuilder entities(layout);
    entities.add(1, "CCitadelPlayerController");
    entities.add(2, "CCitadelPlayerController");
    entities.add(3, "C_CitadelTeam");
    entities.add(4, "C_World");
    if (with_proxy) {
      const std::uint64_t proxy = entities.add(5, "C_CitadelGameRulesProxy", 0x600);
      layout.put<std::uint64_t>(proxy + 0x5F0, rules);
    }
  }
  fake_game::SchemaBuilder b(layout);
  const std::uint64_t int32 = b.type("int32");
  std::vector<fake_game::SchemaBuilder::Field> rules_fields;
  if (state_in_schema) rules_fields.push_back({"m_eGameState", kStateOffset, int32});
  rules_fields.push_back({"m_unMatchID", 0x40});
  const std::uint64_t bindings[] = {
      b.binding("C_CitadelGameRulesProxy", b.class_info({"C_CitadelGameRulesProxy", 0x600, {{"m_pGameRules", 0x5F0}}})),
      b.binding("C_CitadelGameRules", b.class_info({"C_CitadelGameRules", 0x100, rules_fields})),
  };
  const std::uint64_t scopes[] = {b.scope("client.dll", bindings)};
  fake_game::global_with_pattern(layout, fake_game::kSchemaSystemPattern, b.system(scopes));
  return layout;
}

}  // namespace qm::reader::test
