#include "store/preferences_update.h"

#include "store/columns.h"
#include "store/settings.h"

namespace qm::store {

std::optional<std::string> preferences_changes_refusal(const Json& changes) {
  if (!changes.is_object()) return "expected an object of preference sections";
  for (const auto& [section, members] : changes.items())
    if (!members.is_object()) return "the section `" + section + "` is not an object of preferences";
  return std::nullopt;
}

Json preferences_merged(const std::optional<std::string>& stored, const Json& changes) {
  Json document = Json::object();
  if (stored) {
    if (auto parsed = json_parse(*stored); parsed && parsed->is_object()) document = std::move(*parsed);
  }
  for (const auto& [name, members] : changes.items()) {
    Json& section = document[name];
    if (!section.is_object()) section = Json::object();
    for (const auto& [key, value] : members.items()) section[key] = value;
  }
  return document;
}

Result<Json> preferences_update(AppStore& store, const Json& changes) {
  if (auto refusal = preferences_changes_refusal(changes)) return Err(std::move(*refusal));
  auto merged = store.with_connection([&](Connection& db) -> Result<Json> {
    auto rows = db.query("SELECT value FROM settings WHERE key = ?1", {kPreferencesKey});
    if (!rows) return Err(std::move(rows.error()));
    Json document = preferences_merged(first_text(rows), changes);
    TRY(settings_write(db, kPreferencesKey, json_dump(document)));
    return document;
  });
  if (merged) store.prefs_cache().invalidate();
  return merged;
}

}  // namespace qm::store
