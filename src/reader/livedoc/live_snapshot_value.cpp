#include "reader/livedoc/live_snapshot_value.h"

#include <cmath>

namespace qm::livedoc {
namespace {

using namespace reader;

Json float_value(float value) { return std::isfinite(value) ? Json(static_cast<double>(value)) : Json(nullptr); }

Json float_value(const std::optional<float>& value) { return value ? float_value(*value) : Json(nullptr); }

Json match_state_value(const MatchState& s) {
  Json out = Json::object();
  out["match_id"] = s.match_id;
  out["game_phase"] = s.game_phase;
  out["game_mode"] = s.game_mode;
  out["match_mode"] = s.match_mode;
  out["clock"] = float_value(s.clock);
  out["paused"] = s.paused;
  out["brawl_score"] = live_teams_value(s.brawl_score);
  out["midboss_kill_count"] = s.midboss_kill_count;
  out["amber_rejuv_count"] = s.amber_rejuv_count;
  out["sapphire_rejuv_count"] = s.sapphire_rejuv_count;
  return out;
}

Json modifier_value(const LiveModifier& m) {
  Json out = Json::object();
  out["id"] = m.id;
  out["name"] = m.name;
  out["source"] = m.source;
  out["source_token"] = m.source_token;
  out["ability"] = m.ability;
  out["caster_slot"] = m.caster_slot;
  out["caster_name"] = m.caster_name;
  out["caster_team"] = m.caster_team;
  out["relation"] = m.relation;
  out["stacks"] = m.stacks;
  out["max_stacks"] = m.max_stacks;
  out["duration"] = float_value(m.duration);
  out["remaining"] = float_value(m.remaining);
  out["disabled"] = m.disabled;
  out["label"] = m.label;
  if (!m.fields.empty()) out["fields"] = live_modifier_fields_value(m.fields);
  return out;
}

Json player_value(const LivePlayer& p) {
  Json out = Json::object();
  out["slot"] = p.slot;
  out["team"] = p.team;
  out["team_name"] = p.team_name;
  out["name"] = p.name;
  out["steam_id"] = p.steam_id;
  out["hero_id"] = p.hero_id;
  out["hero_name"] = p.hero_name;
  out["display_hero_id"] = p.display_hero_id;
  out["hero_build_id"] = p.hero_build_id;
  out["kills"] = p.kills;
  out["deaths"] = p.deaths;
  out["assists"] = p.assists;
  out["last_hits"] = p.last_hits;
  out["denies"] = p.denies;
  out["level"] = p.level;
  out["net_worth"] = p.net_worth;
  out["hero_damage"] = p.hero_damage;
  out["object_damage"] = p.object_damage;
  out["healing"] = p.healing;
  out["alive"] = p.alive;
  out["health"] = p.health;
  out["max_health"] = p.max_health;
  out["is_local"] = p.is_local;
  out["weapon_power"] = float_value(p.weapon_power);
  out["armor_power"] = float_value(p.armor_power);
  out["tech_power"] = float_value(p.tech_power);
  out["pawn_addr"] = p.pawn_addr;
  out["damaged_by_pawn"] = p.damaged_by_pawn;
  out["damaged_start"] = float_value(p.damaged_start);
  out["damaged_last"] = float_value(p.damaged_last);
  out["pos"] = Json::array({float_value(p.pos[0]), float_value(p.pos[1]), float_value(p.pos[2])});
  out["modifiers"] = live_modifiers_value(p.modifiers);
  out["counters"] = live_counters_value(p.counters);
  out["tracked"] = live_counters_value(p.tracked);
  out["items"] = live_items_value(p.items);
  out["ult_cooldown_start"] = float_value(p.ult_cooldown_start);
  out["ult_cooldown_end"] = float_value(p.ult_cooldown_end);
  out["ult_cast_completed"] = float_value(p.ult_cast_completed);
  out["abilities"] = live_abilities_value(p.abilities);
  out["parried_by_local"] = float_value(p.parried_by_local);
  return out;
}

Json walker_value(const LiveWalker& w) {
  Json out = Json::object();
  out["team"] = w.team;
  out["lane"] = w.lane;
  out["health"] = w.health;
  out["max_health"] = w.max_health;
  return out;
}

template <typename T, typename Build>
Json array_value(const std::vector<T>& items, Build build) {
  Json out = Json::array();
  for (const T& item : items) out.push_back(build(item));
  return out;
}

}  // namespace

Json live_teams_value(const std::optional<BrawlScore>& brawl_score) {
  if (!brawl_score) return nullptr;
  Json out = Json::object();
  out["team2"] = brawl_score->team2;
  out["team3"] = brawl_score->team3;
  return out;
}

Json live_modifiers_value(const std::vector<LiveModifier>& modifiers) { return array_value(modifiers, modifier_value); }

Json live_modifier_fields_value(const std::vector<ModifierField>& fields) {
  return array_value(fields, [](const ModifierField& field) {
    Json out = Json::object();
    out["name"] = field.name;
    out["ty"] = field.ty;
    out["value"] = field.value;
    return out;
  });
}

Json live_counters_value(const std::vector<NamedValue>& values) {
  return array_value(values, [](const NamedValue& v) {
    Json out = Json::object();
    out["name"] = v.name;
    out["value"] = v.value;
    return out;
  });
}

Json live_items_value(const std::vector<LiveItem>& items) {
  return array_value(items, [](const LiveItem& item) {
    Json out = Json::object();
    out["token"] = item.token;
    out["name"] = item.name;
    return out;
  });
}

Json live_abilities_value(const std::vector<LiveAbility>& abilities) {
  return array_value(abilities, [](const LiveAbility& a) {
    Json out = Json::object();
    out["slot"] = a.slot;
    out["class"] = a.class_name;
    out["cooldown_start"] = float_value(a.cooldown_start);
    out["cooldown_end"] = float_value(a.cooldown_end);
    out["cast_completed"] = float_value(a.cast_completed);
    return out;
  });
}

Json live_snapshot_value(const LiveSnapshot& s) {
  Json out = Json::object();
  out["v"] = s.v;
  out["seq"] = s.seq;
  out["attached"] = s.attached;
  out["in_match"] = s.in_match;
  out["match_state"] = match_state_value(s.match_state);
  out["players"] = array_value(s.players, player_value);
  out["walkers"] = array_value(s.walkers, walker_value);
  out["note"] = s.note ? Json(*s.note) : Json(nullptr);
  out["spectating"] = s.spectating;
  return out;
}

}  // namespace qm::livedoc
