/*
 * Gives power-up views a label taken from the HUD message modifiers found in the same list. Each
 * call collects the texts and the new power-up ids, matches them, and records every new id as
 * labelled or as seen. Both records belong to the caller and must persist between calls, since
 * they decide what counts as new.
 */
#include "reader/live/powerup_labels.h"

#include <algorithm>

namespace qm::reader {

namespace {

bool is_powerup(const LiveModifier& view) {
  return view.name.find("PermanentPickup") != std::string::npos || view.name.find("PowerUp") != std::string::npos;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) {
    // Texts "A" and "B" become "A · B"; a single text comes back unchanged.
    if (!out.empty()) out += " \u00B7 ";
    out += text;
  }
  return out;
}

}  // namespace

std::vector<std::string> hud_powerup_events(const std::vector<LiveModifier>& views) {
  std::vector<std::string> texts;
  for (const auto& view : views) {
    if (view.name.find("UIHudMessage") == std::string::npos) continue;
    // The text comes from the view's field dump, so a view built without one, or whose value is
    // not a string, adds nothing.
    auto field = std::ranges::find(view.fields, std::string_view("m_strHudMessage"), &ModifierField::name);
    if (field != view.fields.end() && field->value.is_string()) texts.push_back(field->value.get<std::string>());
  }
  return texts;
}

std::vector<std::uint32_t> hud_powerup_pickups(const std::vector<LiveModifier>& views, const PowerupLabels& labels,
                                               const PowerupSeen& seen) {
  std::vector<std::uint32_t> ids;
  for (const auto& view : views) {
    const auto id = static_cast<std::uint32_t>(view.id);
    if (is_powerup(view) && !labels.contains(id) && !seen.contains(id)) ids.push_back(id);
  }
  return ids;
}

void powerup_labels_apply(std::vector<LiveModifier>& views, PowerupLabels& labels, PowerupSeen& seen) {
  // With no power-up present, messages are left unused and neither record changes.
  if (std::ranges::none_of(views, is_powerup)) return;
  std::vector<std::string> texts = hud_powerup_events(views);
  const std::vector<std::uint32_t> fresh = hud_powerup_pickups(views, labels, seen);
  // A lone new power-up takes all the messages, joined, as there is no other it could share them
  // with.
  if (fresh.size() == 1 && !texts.empty()) {
    labels.insert_or_assign(fresh.front(), joined(texts));
  } else {
    // Several at once cannot be told apart: the first takes the newest
    // message, the next the one before, and so on while messages last.
    for (std::uint32_t id : fresh) {
      // With new ids 7, 9, 12 and texts "A", "B": 7 gets "B", 9 gets "A", and 12 stops here
      // without a label.
      if (texts.empty()) break;
      labels.insert_or_assign(id, std::move(texts.back()));
      texts.pop_back();
    }
  }
  // Remembering the unlabelled ids keeps a message from a later tick from being pinned on an old
  // power-up.
  for (std::uint32_t id : fresh)
    if (!labels.contains(id)) seen.insert(id);
  // Covers power-ups labelled on earlier ticks too, since freshly built views need their known
  // label set again.
  for (auto& view : views)
    if (is_powerup(view))
      if (auto label = labels.find(static_cast<std::uint32_t>(view.id)); label != labels.end()) view.label = label->second;
}

}  // namespace qm::reader
