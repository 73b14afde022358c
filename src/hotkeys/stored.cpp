/*
 * Loads and saves the accelerator texts in the preferences document. Loading lays the user's texts
 * over the default table and then drops the retired names from the result, leaving the document
 * alone.
 */
#include "hotkeys/stored.h"

#include <algorithm>

#include "hotkeys/actions.h"
#include "store/preferences_update.h"
#include "store/settings.h"
#include "util/json.h"

namespace qm::hotkeys {

HotkeyTexts hotkeys_load(store::AppStore& store) {
  HotkeyTexts texts;
  for (const auto& [action, accel] : DEFAULT_HOTKEYS) texts.put(action, std::string(accel));
  if (auto text = store::settings_get(store, store::kPreferencesKey)) {
    auto document = json_parse(*text);
    const Json* section = document ? json_member(*document, "hotkeys") : nullptr;
    if (section && section->is_object()) {
      for (const auto& [action, value] : section->items())
        if (value.is_string()) texts.put(action, value.get<std::string>());
    }
  }
  std::erase_if(texts.entries,
                [](const auto& entry) { return std::ranges::find(RETIRED_HOTKEY_ACTIONS, entry.first) != RETIRED_HOTKEY_ACTIONS.end(); });
  return texts;
}

// Passes on an update that names one action only; clearing the overlay key sends {"hotkeys":
// {"toggle_overlay": ""}}.
Result<void> hotkeys_persist(store::AppStore& store, std::string_view action, std::string_view text) {
  TRY(store::preferences_update(store, Json{{"hotkeys", Json{{std::string(action), std::string(text)}}}}));
  return Ok();
}

}  // namespace qm::hotkeys
