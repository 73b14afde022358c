// What a player record takes from the pawn's modifiers, apart from memory:
// power values, the local player's parries, and power-up labels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reader/live/player_modifiers.h"
#include "reader/live/powerup_labels.h"

namespace qm::reader {
namespace {

// The limit is one million in either direction and is itself refused: 999'999.5 is kept, 1'000'000
// and -1'000'000 become 0. Negative values below that size pass, so -12 stays -12. NaN and
// infinity become 0 as well.
TEST(HeroPowerValue, KeepsPlausibleValuesOnly) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float read, kept;
  } cases[] = {{999'999.5f, 999'999.5f}, {1'000'000.0f, 0}, {-1'000'000.0f, 0}, {-12, -12}, {nan, 0}, {inf, 0}, {40, 40}};
  for (const auto& c : cases) EXPECT_EQ(hero_power_value(c.read), c.kept) << c.read;
}

// An entry that parried_by accepts when the caster is the local pawn, the time is finite and it is
// not disabled; each test case spoils one of these.
ModifierEntry stun(float created, std::uint64_t caster, bool disabled = false) {
  ModifierEntry e;
  e.class_name = "CCitadel_Modifier_ParriedStun";
  e.creation_time = created;
  e.caster_address = caster;
  e.disabled = disabled;
  return e;
}

// Of the six entries only 12.5 and 30 qualify, and the later one wins. 50 is disabled, 60 has
// another caster, 90 has a class name that merely begins with the right one, and infinity is no
// usable time although it would be the largest.
TEST(ParriedBy, TheLatestEnabledStunOfTheLocalPawn) {
  constexpr std::uint64_t kLocal = 0x5000, kOther = 0x6000;
  ModifierEntry look_alike = stun(90, kLocal);
  look_alike.class_name = "CCitadel_Modifier_ParriedStunX";
  const std::vector<ModifierEntry> entries = {stun(12.5f, kLocal), stun(30, kLocal), stun(50, kLocal, true),
                                              stun(60, kOther), look_alike,
                                              stun(std::numeric_limits<float>::infinity(), kLocal)};
  EXPECT_EQ(parried_by(entries, kLocal), 30.0f);
  EXPECT_EQ(parried_by(entries, 0), 0.0f) << "no local pawn";
  // 0 is also the answer for no parry at all, so a negative time does not come through as one.
  EXPECT_EQ(parried_by({stun(-1, kLocal)}, kLocal), 0.0f);
}

// The message is Json rather than a string so that a test can pass a number. Without one the view
// has no fields at all.
LiveModifier view(std::int32_t id, std::string name, std::optional<Json> hud = std::nullopt) {
  LiveModifier m;
  m.id = id;
  m.name = std::move(name);
  if (hud) m.fields.push_back({"m_strHudMessage", "CUtlString", *hud});
  return m;
}

// One label per view, in the order of the views and with empty ones included, so a test sees which
// view got which.
std::vector<std::string> labels_of(const std::vector<LiveModifier>& views) {
  std::vector<std::string> out;
  for (const auto& v : views) out.push_back(v.label);
  return out;
}

TEST(PowerupLabels, OneNewPickupTakesEveryMessage) {
  PowerupLabels labels;
  PowerupSeen seen;
  std::vector<LiveModifier> views = {view(1, "modifier_UIHudMessage", "A"), view(2, "modifier_UIHudMessage", "B"),
                                     view(9, "modifier_PermanentPickup_Speed")};
  powerup_labels_apply(views, labels, seen);
  EXPECT_EQ(views[2].label, "A \u00B7 B");

  // Later ticks keep the label without the messages.
  std::vector<LiveModifier> later = {view(9, "modifier_PermanentPickup_Speed")};
  // These views are new objects with empty labels, so the text can only come from `labels`, which
  // has to be passed from tick to tick together with `seen`.
  powerup_labels_apply(later, labels, seen);
  EXPECT_EQ(later[0].label, "A \u00B7 B");
}

TEST(PowerupLabels, SeveralNewPickupsTakeMessagesFromTheNewest) {
  PowerupLabels labels;
  PowerupSeen seen;
  std::vector<LiveModifier> views = {view(1, "UIHudMessage", "A"), view(2, "UIHudMessage", "B"),
                                     view(10, "PowerUp_X"), view(11, "PowerUp_Y")};
  powerup_labels_apply(views, labels, seen);
  // Messages are handed out from the newest back, while the pickups go in list order: 10 takes
  // "B", then 11 takes what is left, "A".
  EXPECT_EQ(labels_of(views), (std::vector<std::string>{"", "", "B", "A"}));

  // One usable message for three new pickups: the first, 20, takes "C", and 21 and 22 go without
  // but are still entered in `seen`.
  std::vector<LiveModifier> three = {view(1, "UIHudMessage", "C"), view(20, "PowerUp_P"), view(21, "PowerUp_Q"),
                                     view(22, "PowerUp_R"), view(3, "UIHudMessage", Json(5))};
  powerup_labels_apply(three, labels, seen);
  EXPECT_EQ(labels_of(three), (std::vector<std::string>{"", "C", "", "", ""})) << "a number is no message";
  EXPECT_TRUE(seen.contains(21) && seen.contains(22));

  // Once seen, never labelled.
  std::vector<LiveModifier> again = {view(1, "UIHudMessage", "D"), view(22, "PowerUp_R")};
  powerup_labels_apply(again, labels, seen);
  EXPECT_EQ(again[1].label, "");
}

// Without a power-up there is nothing to give the message to, and it is not stored for a later
// one. An ordinary modifier is not entered in `seen` either.
TEST(PowerupLabels, MessagesWithoutAPowerupChangeNothing) {
  PowerupLabels labels;
  PowerupSeen seen;
  std::vector<LiveModifier> views = {view(1, "UIHudMessage", "A"), view(5, "modifier_slow")};
  powerup_labels_apply(views, labels, seen);
  EXPECT_TRUE(labels.empty());
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace qm::reader
