#include "store/commands.h"

#include <algorithm>
#include <array>

#include "store/app_store.h"
#include "store/preferences_update.h"
#include "util/json_depth.h"

namespace qm::store {
namespace {

// Keys the page never sees nor writes: a credential mirrored here for the
// native side, or a value that would point the program at another server.
// Any script that runs in the page could otherwise read or redirect them.
constexpr std::array<std::string_view, 1> kNativeOnlyKeys = {
    kInstallTokenMirrorKey,
};

Result<void> check_interface_key(std::string_view key) {
  if (std::find(kNativeOnlyKeys.begin(), kNativeOnlyKeys.end(), key) != kNativeOnlyKeys.end())
    return Errf("the setting \"{}\" is not available to the interface", key);
  return Ok();
}

}  // namespace

void register_store_commands(commands::CommandTable& table) {
  table.sync("app_setting_get", [](commands::CommandContext& c) -> Result<Json> {
    auto store = TRY(c.state<AppStore>("state"));
    auto key = TRY(c.arg<std::string>("key"));
    TRY(check_interface_key(key));
    // A read the database refused is the command's failure, never "nothing
    // stored": the page would take its defaults for the user's choices.
    auto text = TRY(settings_get_checked(*store, key));
    if (!text) return nullptr;
    auto value = json_parse(*text);
    if (!value) return nullptr;
    return std::move(*value);
  });
  table.sync("app_setting_set", [](commands::CommandContext& c) -> Result<Json> {
    auto store = TRY(c.state<AppStore>("state"));
    auto key = TRY(c.arg<std::string>("key"));
    auto value = TRY(c.arg<Json>("value"));
    TRY(check_interface_key(key));
    // Stored deeper, the value could never be read back through the bridge.
    if (json_depth_exceeds(value)) return Err(c.invalid_args_text("value", json_too_deep_text()));
    TRY(settings_set(*store, key, json_dump(value)));
    return nullptr;
  });
  // The interface's preference writes: only the members it names change,
  // laid over the document as stored now, and the reply is that document.
  table.sync("app_preferences_update", [](commands::CommandContext& c) -> Result<Json> {
    auto store = TRY(c.state<AppStore>("state"));
    auto changes = TRY(c.arg<Json>("changes"));
    if (json_depth_exceeds(changes)) return Err(c.invalid_args_text("changes", json_too_deep_text()));
    if (auto refusal = preferences_changes_refusal(changes)) return Err(c.invalid_args_text("changes", *refusal));
    return preferences_update(*store, changes);
  });
}

}  // namespace qm::store
