#pragma once
// The middle of a played match as the live read hands it on: twelve players,
// each with 40 modifiers, 12 items and 4 abilities. The benchmarks of what
// runs once a tick (the poller's pass, the auto-capture tick) time their
// work over this one match.
#include <fmt/format.h>

#include "reader/roster/live_snapshot.h"
#include "util/json.h"

namespace qm::bench {

inline reader::LivePlayer played_match_player(int slot) {
  reader::LivePlayer p;
  p.slot = slot;
  p.team = slot < 6 ? 2 : 3;
  p.name = fmt::format("Player {}", slot);
  p.steam_id = fmt::format("7656119800000{:04}", slot);
  p.hero_id = 10 + slot;
  p.hero_name = fmt::format("hero_{}", slot);
  p.kills = 4;
  p.hero_damage = 12000;
  p.health = 700;
  p.max_health = 900;
  p.alive = true;
  p.is_local = slot == 3;
  p.pos = {100.0f * static_cast<float>(slot), 50.0f, 0.0f};
  for (int i = 0; i < 40; ++i) {
    reader::LiveModifier m;
    m.id = slot * 100 + i;
    m.name = fmt::format("modifier_citadel_effect_{}", i);
    m.source = "item";
    m.ability = fmt::format("citadel_ability_{}", i % 4);
    m.caster_name = fmt::format("Player {}", (slot + i) % 12);
    m.relation = "ally";
    m.label = fmt::format("Effect {}", i);
    m.fields = {{"m_flBonusValue", "float32", qm::Json(12.5 + i)}, {"m_nCount", "int32", qm::Json(i)}};
    p.modifiers.push_back(std::move(m));
  }
  for (int i = 0; i < 12; ++i) p.items.push_back({static_cast<std::uint32_t>(7000 + i), fmt::format("upgrade_{}", i)});
  for (int i = 0; i < 4; ++i) p.abilities.push_back({i, fmt::format("citadel_ability_{}", i), 1.0f, 2.0f, 3.0f});
  return p;
}

inline reader::LiveSnapshot played_match() {
  reader::LiveSnapshot s;
  s.attached = true;
  s.in_match = true;
  s.match_state = {"38211111", "GameInProgress", "Normal", "Ranked", 1234.5f, false, std::nullopt, 1, 2, 3};
  for (int slot = 0; slot < 12; ++slot) s.players.push_back(played_match_player(slot));
  return s;
}

}  // namespace qm::bench
