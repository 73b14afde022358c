/*
 * Turns the stored preferences document into two typed structs and keeps the pair in the store's
 * one-value cache. A lookup tries the cache, then reads the document through preferences_get,
 * parses it and offers the result back under the generation it got from the cache. Parsing starts
 * from the struct defaults and overwrites only members that hold the expected JSON type, so it has
 * no error to report.
 */
#include "store/highlight_prefs.h"

#include <algorithm>
#include <cmath>

#include "store/app_store.h"

namespace qm::store {
namespace {

// A member counts only in its own JSON type: a 1 is not a true, a "12" is not
// a number. Anything else keeps the default.
void read_bool(const Json& section, const char* key, bool& field) {
  if (auto v = json_bool(section, key)) field = *v;
}

void read_number(const Json& section, const char* key, double& field) {
  if (const Json* v = json_member(section, key); v && v->is_number()) field = v->get<double>();
}

HighlightPrefs parse_highlights(const Json* section) {
  HighlightPrefs p;
  // Read as a double because read_number fills only doubles; it is narrowed to the 32-bit field
  // after the range is applied.
  double quota = p.maxMatchQuotaGb;
  if (section && section->is_object()) {
    const Json& s = *section;
    read_bool(s, "enabled", p.enabled);
    read_bool(s, "captureKills", p.captureKills);
    read_bool(s, "captureDeaths", p.captureDeaths);
    read_bool(s, "captureAssists", p.captureAssists);
    read_bool(s, "captureUlts", p.captureUlts);
    read_bool(s, "captureParries", p.captureParries);
    read_bool(s, "captureDamageBursts", p.captureDamageBursts);
    read_bool(s, "individualClips", p.individualClips);
    read_bool(s, "smartHighlights", p.smartHighlights);
    read_number(s, "preDuration", p.preDuration);
    read_number(s, "postDuration", p.postDuration);
    read_bool(s, "recordFullMatch", p.recordFullMatch);
    read_number(s, "maxMatchQuotaGb", quota);
    read_number(s, "minClipImpact", p.minClipImpact);
  }
  // Out-of-range durations are pulled to the nearest bound, not reset to the default: 90 becomes
  // 60 and -3 becomes 0.
  p.preDuration = std::clamp(p.preDuration, 0.0, 60.0);
  p.postDuration = std::clamp(p.postDuration, 0.0, 60.0);
  // A quota below one GiB would prune every recording as soon as it lands.
  quota = std::trunc(std::clamp(quota, 0.0, 4294967295.0));
  // The clamp above ends at the largest 32-bit value, so the cast cannot overflow. A quota of 12.9
  // becomes 12, and 0.5 truncates to 0 and is raised to 1.
  p.maxMatchQuotaGb = std::max<std::uint32_t>(static_cast<std::uint32_t>(quota), 1);
  p.minClipImpact = std::max(p.minClipImpact, 0.0);
  return p;
}

SocialPrefs parse_social(const Json* section) {
  SocialPrefs p;
  if (!section || !section->is_object()) return p;
  const Json& s = *section;
  read_bool(s, "discordRichPresence", p.discordRichPresence);
  read_bool(s, "onlyWhenInGame", p.onlyWhenInGame);
  read_bool(s, "showHeroName", p.showHeroName);
  read_bool(s, "showMatchStatus", p.showMatchStatus);
  read_bool(s, "showProfileButton", p.showProfileButton);
  read_bool(s, "showQuillmarshButton", p.showQuillmarshButton);
  read_bool(s, "liveGamePush", p.liveGamePush);
  return p;
}

}  // namespace

HighlightSocialPrefs parse_highlight_social_prefs(const Json& document) {
  if (!document.is_object()) return {};
  return {parse_highlights(json_member(document, "highlights")), parse_social(json_member(document, "social"))};
}

HighlightSocialPrefs highlight_social_prefs_get(AppStore& store) {
  auto cached = store.prefs_cache().get();
  if (cached.value) return *cached.value;
  HighlightSocialPrefs prefs;
  if (auto document = preferences_get(store)) prefs = parse_highlight_social_prefs(*document);
  // The generation comes from the get() made before the database read. If the cache was
  // invalidated in between, the fill is refused, and this caller still returns what it read.
  store.prefs_cache().fill(cached.generation, prefs);
  return prefs;
}

}  // namespace qm::store
