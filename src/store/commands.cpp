#include "store/commands.h"

#include <algorithm>
#include <array>

#include "commands/owners.h"
#include "commands/subsystem.h"
#include "store/app_store.h"
#include "store/preferences_update.h"
#include "store/settings.h"
#include "util/record_table.h"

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

// The setting the page reads, and the one it writes with its value (any
// JSON; the dispatcher holds it to the bridge's nesting, deeper than which
// it could never be read back).
struct SettingKey {
  std::string key;
};

struct SettingWrite {
  std::string key;
  Json value;
};

// The sections and members a preference write changes.
struct PreferenceChanges {
  Json changes;
};

const record::Codec& codec_for(record::Tag<PreferenceChanges>) {
  static const record::RecordCodec codec("PreferenceChanges", {record::required<&PreferenceChanges::changes>("changes")});
  return codec;
}

const record::Codec& codec_for(record::Tag<SettingKey>) {
  static const record::RecordCodec codec("SettingKey", {record::required<&SettingKey::key>("key")});
  return codec;
}

const record::Codec& codec_for(record::Tag<SettingWrite>) {
  static const record::RecordCodec codec(
      "SettingWrite", {record::required<&SettingWrite::key>("key"), record::required<&SettingWrite::value>("value")});
  return codec;
}

// The build lab's catalogue of every item and hero, as the backend gives
// it: two lists of up to 10 MB each (the HTTP client's cap on a reply).
constexpr std::size_t kCatalogMessageBytesMax = 24 * 1024 * 1024;

}  // namespace

void register_store_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem settings(table, commands::owners::kLocalDatabase);
  // The stored value as it was written, null when there is none or it does
  // not read.
  settings.command({"app_setting_get", Declared::Sync, Mode::Sync},
                   [](commands::CommandContext&, const SettingKey& args, AppStore& store) -> Result<Json> {
                     TRY(check_interface_key(args.key));
                     // A read the database refused is the command's failure, never "nothing
                     // stored": the page would take its defaults for the user's choices.
                     auto text = TRY(settings_get_checked(store, args.key));
                     if (!text) return nullptr;
                     return json_parse(*text).value_or(nullptr);
                   });
  // Writes wait on the disk, so they run on the pool; in the order the page
  // sent them, so the last value it set is the one stored.
  settings.command({"app_setting_set", Declared::Sync, Mode::Blocking},
                   [](commands::CommandContext&, const SettingWrite& args, AppStore& store) -> Result<void> {
                     TRY(check_interface_key(args.key));
                     return settings_set(store, args.key, json_dump(args.value));
                   });
  // The interface's preference writes: only the members it names change,
  // laid over the document as stored now, and the reply is that document
  // (the page's own, as app_setting_get's value is).
  settings.command({"app_preferences_update", Declared::Sync, Mode::Blocking},
                   [](commands::CommandContext& c, const PreferenceChanges& args, AppStore& store) -> Result<Json> {
                     if (auto refusal = preferences_changes_refusal(args.changes))
                       return Err(c.invalid_args_text("changes", *refusal));
                     return preferences_update(store, args.changes);
                   });
  for (const char* name : {"app_setting_get", "app_setting_set", "app_preferences_update"})
    table.limit_message_bytes(name, commands::kPageDocumentMessageBytesMax);
  table.limit_message_bytes_for_key("app_setting_set", std::string(kCatalogKey), kCatalogMessageBytesMax);
  for (const char* name : {"app_setting_set", "app_preferences_update"}) table.run_in_order(name, "settings");
}

}  // namespace qm::store
