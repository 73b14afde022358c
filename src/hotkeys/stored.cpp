#include "hotkeys/stored.h"

#include "hotkeys/actions.h"
#include "store/preferences_update.h"
#include "store/settings.h"

namespace qm::hotkeys {

Json hotkeys_load(store::AppStore& store) {
  Json map = Json::object();
  for (const auto& [action, accel] : DEFAULT_HOTKEYS) map[std::string(action)] = accel;
  if (auto text = store::settings_get(store, store::kPreferencesKey)) {
    auto document = json_parse(*text);
    const Json* section = document ? json_member(*document, "hotkeys") : nullptr;
    if (section && section->is_object()) {
      for (const auto& [action, value] : section->items())
        if (value.is_string()) map[action] = value;
    }
  }
  for (auto retired : RETIRED_HOTKEY_ACTIONS) map.erase(std::string(retired));
  return map;
}

Result<void> hotkeys_persist(store::AppStore& store, std::string_view action, std::string_view text) {
  TRY(store::preferences_update(store, Json{{"hotkeys", Json{{std::string(action), std::string(text)}}}}));
  return Ok();
}

}  // namespace qm::hotkeys
