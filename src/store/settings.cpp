/*
 * Reads and writes text values in the settings table and derives the Steam account and the general
 * preferences from them. settings_read and settings_write work on a connection already held; the
 * AppStore functions take it through with_connection. Dropping the caches is the work of
 * settings_set, so code that calls settings_write directly has to do it itself, as
 * preferences_update does.
 */
#include "store/settings.h"

#include "store/app_store.h"
#include "store/columns.h"
#include "util/decimal.h"
#include "util/steam_id.h"
#include "util/text.h"

namespace qm::store {
namespace {

// The result points into the document, so the caller must keep that optional alive while it uses
// the section.
const Json* general_section(const std::optional<Json>& document) {
  return document ? json_member(*document, "general") : nullptr;
}

}  // namespace

std::optional<std::string> settings_read(Connection& db, std::string_view key, Prepare mode) {
  auto rows = db.query("SELECT value FROM settings WHERE key = ?1", {key}, mode);
  return first_text(rows);
}

Result<void> settings_write(Connection& db, std::string_view key, std::string_view value, Prepare mode) {
  TRY(db.exec("INSERT INTO settings (key, value) VALUES (?1, ?2)\n"
              "         ON CONFLICT(key) DO UPDATE SET value = excluded.value",
              {key, value}, mode));
  return Ok();
}

std::optional<std::string> settings_get(AppStore& store, std::string_view key) {
  return store.with_connection([&](Connection& db) { return settings_read(db, key); });
}

Result<std::optional<std::string>> settings_get_checked(AppStore& store, std::string_view key) {
  auto rows = store.with_connection(
      [&](Connection& db) { return db.query("SELECT value FROM settings WHERE key = ?1", {key}); });
  // Tested before first_text, which turns an error into the same nothing as a missing row.
  if (!rows) return Err(std::move(rows.error()));
  return first_text(rows);
}

Result<void> settings_set(AppStore& store, std::string_view key, std::string_view value) {
  // TRY returns on a failed write, so the caches below are dropped only once the new value is
  // stored.
  TRY(store.with_connection([&](Connection& db) { return settings_write(db, key, value); }));
  if (key == kSteamAccountIdKey) store.account_cache().invalidate();
  else if (key == kPreferencesKey) store.prefs_cache().invalidate();
  return Ok();
}

std::optional<std::uint64_t> current_steam_account_id(AppStore& store) {
  // The generation is taken before the database read and handed back with the result, which lets
  // the cache tell a value read before a later invalidation. A missing account is filled in too,
  // as no value.
  auto cached = store.account_cache().get();
  if (cached.value) return *cached.value;
  std::optional<std::uint64_t> account;
  if (auto text = settings_get(store, kSteamAccountIdKey)) account = steam_account_id(*text);
  store.account_cache().fill(cached.generation, account);
  return account;
}

std::optional<Json> preferences_get(AppStore& store) {
  auto text = settings_get(store, kPreferencesKey);
  if (!text) return std::nullopt;
  auto document = json_parse(*text);
  if (!document || !document->is_object()) return std::nullopt;
  return std::move(*document);
}

Result<void> preferences_set(AppStore& store, const Json& document) {
  return settings_set(store, kPreferencesKey, json_dump(document));
}

std::optional<bool> pref_general_bool(AppStore& store, std::string_view name) {
  const auto document = preferences_get(store);
  const Json* general = general_section(document);
  return general ? json_bool(*general, name) : std::nullopt;
}

std::optional<std::string> pref_general_text(AppStore& store, std::string_view name) {
  const auto document = preferences_get(store);
  const Json* general = general_section(document);
  return general ? json_string(*general, name) : std::nullopt;
}

}  // namespace qm::store
