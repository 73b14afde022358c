#pragma once
// The two sections of the preferences document that native code reads on hot
// paths: `highlights` drives automatic capture, `social` drives presence and
// the live match report. Missing or ill-typed members take their defaults.
#include <cstdint>
#include <utility>

#include "util/json.h"

namespace qm::store {

class AppStore;

struct HighlightPrefs {
  bool enabled = false;
  bool captureKills = true;
  bool captureDeaths = false;
  bool captureAssists = true;
  bool captureUlts = true;
  bool captureParries = true;
  bool captureDamageBursts = true;
  bool individualClips = true;
  bool smartHighlights = true;
  double preDuration = 10;   // seconds, within [0, 60]
  double postDuration = 5;   // seconds, within [0, 60]
  bool recordFullMatch = false;
  std::uint32_t maxMatchQuotaGb = 50;  // GiB, at least 1
  double minClipImpact = 0;            // never below 0

  friend bool operator==(const HighlightPrefs&, const HighlightPrefs&) = default;
};

struct SocialPrefs {
  bool discordRichPresence = false;
  bool onlyWhenInGame = false;
  bool showHeroName = true;
  bool showMatchStatus = true;
  bool showProfileButton = true;
  bool showQuillmarshButton = false;
  bool liveGamePush = true;

  friend bool operator==(const SocialPrefs&, const SocialPrefs&) = default;
};

using HighlightSocialPrefs = std::pair<HighlightPrefs, SocialPrefs>;

// Reads both sections out of a parsed preferences document (any JSON value;
// a non-object gives all defaults).
HighlightSocialPrefs parse_highlight_social_prefs(const Json& document);

// Both sections of the stored preferences. The poller asks several times a
// tick, so the answer is cached in the store until "preferences" is written;
// the database is never read while the cache lock is held. Never fails.
HighlightSocialPrefs highlight_social_prefs_get(AppStore& store);

}  // namespace qm::store
