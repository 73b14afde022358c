/*
 * Writes one LiveSnapshot as a compact JSON object at the end of a caller's buffer.
 * live_snapshot_json estimates the length first and refuses a record whose estimate is past the
 * cap, then lets write go through the record from the top, handing each list to append_json_array
 * with the function for one element. The functions share nothing but the sink, so the order of the
 * calls is the order of the keys in the text. The real length is then held against the same cap,
 * and the buffer is cut back when the text is too long.
 */
#include "livedoc/live_snapshot_json.h"

#include "livedoc/json_text.h"

namespace qm::livedoc {
namespace {

using namespace reader;

// In this and the other record writers the first key text carries the opening brace and each later
// one its leading comma, while the closing brace is written apart. A member added in front has to
// take over the brace, or the text stops being JSON.
void put_brawl_score(TextSink& out, const BrawlScore& score) {
  member(out, R"({"team2":)", score.team2);
  member(out, R"(,"team3":)", score.team3);
  out.chr('}');
}

void put_match_state(TextSink& out, const MatchState& state) {
  member(out, R"({"match_id":)", state.match_id);
  member(out, R"(,"game_phase":)", state.game_phase);
  member(out, R"(,"game_mode":)", state.game_mode);
  member(out, R"(,"match_mode":)", state.match_mode);
  member(out, R"(,"clock":)", state.clock);
  member(out, R"(,"paused":)", state.paused);
  // The score is a nested record, which the put overloads do not cover, so the key goes out alone
  // and the object or null follows by hand.
  out.text(R"(,"brawl_score":)");
  if (state.brawl_score) put_brawl_score(out, *state.brawl_score);
  else out.text("null");
  member(out, R"(,"midboss_kill_count":)", state.midboss_kill_count);
  member(out, R"(,"amber_rejuv_count":)", state.amber_rejuv_count);
  member(out, R"(,"sapphire_rejuv_count":)", state.sapphire_rejuv_count);
  out.chr('}');
}

void put_field(TextSink& out, const ModifierField& field) {
  member(out, R"({"name":)", field.name);
  member(out, R"(,"ty":)", field.ty);
  out.text(R"(,"value":)");
  // The value is a JSON tree of any kind, so it goes through append_json_value and not through
  // member.
  append_json_value(out, field.value);
  out.chr('}');
}

void put_modifier(TextSink& out, const LiveModifier& m) {
  member(out, R"({"id":)", m.id);
  member(out, R"(,"name":)", m.name);
  member(out, R"(,"source":)", m.source);
  member(out, R"(,"source_token":)", m.source_token);
  member(out, R"(,"ability":)", m.ability);
  member(out, R"(,"caster_slot":)", m.caster_slot);
  member(out, R"(,"caster_name":)", m.caster_name);
  member(out, R"(,"caster_team":)", m.caster_team);
  member(out, R"(,"relation":)", m.relation);
  member(out, R"(,"stacks":)", m.stacks);
  member(out, R"(,"max_stacks":)", m.max_stacks);
  member(out, R"(,"duration":)", m.duration);
  member(out, R"(,"remaining":)", m.remaining);
  member(out, R"(,"disabled":)", m.disabled);
  member(out, R"(,"label":)", m.label);
  // The other lists are written as [] when they are empty. This one loses its key as well, so
  // whoever reads the document has to take a missing key as no fields.
  if (!m.fields.empty()) {
    out.text(R"(,"fields":)");
    append_json_array(out, m.fields, put_field);
  }
  out.chr('}');
}

void put_named_value(TextSink& out, const NamedValue& v) {
  member(out, R"({"name":)", v.name);
  member(out, R"(,"value":)", v.value);
  out.chr('}');
}

void put_item(TextSink& out, const LiveItem& item) {
  member(out, R"({"token":)", item.token);
  member(out, R"(,"name":)", item.name);
  out.chr('}');
}

void put_ability(TextSink& out, const LiveAbility& a) {
  member(out, R"({"slot":)", a.slot);
  member(out, R"(,"class":)", a.class_name);
  member(out, R"(,"cooldown_start":)", a.cooldown_start);
  member(out, R"(,"cooldown_end":)", a.cooldown_end);
  member(out, R"(,"cast_completed":)", a.cast_completed);
  out.chr('}');
}

void put_player(TextSink& out, const LivePlayer& p) {
  member(out, R"({"slot":)", p.slot);
  member(out, R"(,"team":)", p.team);
  member(out, R"(,"team_name":)", p.team_name);
  member(out, R"(,"name":)", p.name);
  member(out, R"(,"steam_id":)", p.steam_id);
  member(out, R"(,"hero_id":)", p.hero_id);
  member(out, R"(,"hero_name":)", p.hero_name);
  member(out, R"(,"display_hero_id":)", p.display_hero_id);
  member(out, R"(,"hero_build_id":)", p.hero_build_id);
  member(out, R"(,"kills":)", p.kills);
  member(out, R"(,"deaths":)", p.deaths);
  member(out, R"(,"assists":)", p.assists);
  member(out, R"(,"last_hits":)", p.last_hits);
  member(out, R"(,"denies":)", p.denies);
  member(out, R"(,"level":)", p.level);
  member(out, R"(,"net_worth":)", p.net_worth);
  member(out, R"(,"hero_damage":)", p.hero_damage);
  member(out, R"(,"object_damage":)", p.object_damage);
  member(out, R"(,"healing":)", p.healing);
  member(out, R"(,"alive":)", p.alive);
  member(out, R"(,"health":)", p.health);
  member(out, R"(,"max_health":)", p.max_health);
  member(out, R"(,"is_local":)", p.is_local);
  member(out, R"(,"weapon_power":)", p.weapon_power);
  member(out, R"(,"armor_power":)", p.armor_power);
  member(out, R"(,"tech_power":)", p.tech_power);
  member(out, R"(,"pawn_addr":)", p.pawn_addr);
  member(out, R"(,"damaged_by_pawn":)", p.damaged_by_pawn);
  member(out, R"(,"damaged_start":)", p.damaged_start);
  member(out, R"(,"damaged_last":)", p.damaged_last);
  out.text(R"(,"pos":)");
  // The position is an array of plain numbers, so its element writer is a small lambda and not a
  // record function.
  append_json_array(out, p.pos, [](TextSink& o, float v) { append_json_float32(o, v); });
  out.text(R"(,"modifiers":)");
  append_json_array(out, p.modifiers, put_modifier);
  out.text(R"(,"counters":)");
  append_json_array(out, p.counters, put_named_value);
  out.text(R"(,"tracked":)");
  append_json_array(out, p.tracked, put_named_value);
  out.text(R"(,"items":)");
  append_json_array(out, p.items, put_item);
  member(out, R"(,"ult_cooldown_start":)", p.ult_cooldown_start);
  member(out, R"(,"ult_cooldown_end":)", p.ult_cooldown_end);
  member(out, R"(,"ult_cast_completed":)", p.ult_cast_completed);
  out.text(R"(,"abilities":)");
  append_json_array(out, p.abilities, put_ability);
  member(out, R"(,"parried_by_local":)", p.parried_by_local);
  out.chr('}');
}

void put_walker(TextSink& out, const LiveWalker& w) {
  member(out, R"({"team":)", w.team);
  member(out, R"(,"lane":)", w.lane);
  member(out, R"(,"health":)", w.health);
  member(out, R"(,"max_health":)", w.max_health);
  out.chr('}');
}

// A generous guess of the text's length, so the buffer grows once: the
// fixed keys of each record and short texts.
std::size_t expected_size(const LiveSnapshot& s) {
  // The factors cover the fixed keys with room for values. A walker's keys and braces take 41
  // bytes, which leaves 39 of the 80 for its four numbers and the comma between walkers. A record
  // that gains keys needs its factor raised here.
  std::size_t size = 512 + 80 * s.walkers.size();
  for (const LivePlayer& p : s.players) {
    // Twelve players with ten modifiers of two fields each, and no other lists, come to 12 * (1024
    // + 10 * (384 + 2 * 96)) + 512 = 81920 bytes, or 80 KiB.
    size += 1024 + 64 * (p.counters.size() + p.tracked.size() + p.items.size()) + 160 * p.abilities.size();
    for (const LiveModifier& m : p.modifiers) size += 384 + 96 * m.fields.size();
  }
  return size;
}

void write(TextSink& out, const LiveSnapshot& s) {
  member(out, R"({"v":)", s.v);
  member(out, R"(,"seq":)", s.seq);
  member(out, R"(,"attached":)", s.attached);
  member(out, R"(,"in_match":)", s.in_match);
  out.text(R"(,"match_state":)");
  put_match_state(out, s.match_state);
  out.text(R"(,"players":)");
  append_json_array(out, s.players, put_player);
  out.text(R"(,"walkers":)");
  append_json_array(out, s.walkers, put_walker);
  member(out, R"(,"note":)", s.note);
  member(out, R"(,"spectating":)", s.spectating);
  out.chr('}');
}

}  // namespace

Result<void> live_snapshot_json(const LiveSnapshot& snapshot, std::string& out) {
  auto too_large = [](std::size_t size) {
    return Errf("the live document comes to about {} KiB, past its cap of {} KiB", size >> 10, kLiveDocumentMax >> 10);
  };
  // The guess runs ahead of the text, so most oversized records are turned
  // away before anything is written.
  const std::size_t expected = expected_size(snapshot);
  // Nothing has been appended yet, so this refusal has nothing to undo.
  if (expected > kLiveDocumentMax) return too_large(expected);
  const std::size_t start = out.size();
  TRY(append_document(out, "live document", expected, [&](TextSink& o) { write(o, snapshot); }));
  // The estimate counts records and never looks at the length of a string, so this check is still
  // needed. A snapshot without players or walkers but with a 9 MiB note is estimated at 512 bytes,
  // passes the first check and is refused here. The length is measured from start because the
  // buffer may already hold the caller's own text.
  if (const std::size_t size = out.size() - start; size > kLiveDocumentMax) {
    out.resize(start);
    return too_large(size);
  }
  return {};
}

}  // namespace qm::livedoc
