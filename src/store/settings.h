#pragma once
// The settings table: a flat map from a text key to a text value, and the
// readers of the few values native code needs. Reads never fail (a database
// error reads as no value); writes return SQLite's error text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/db.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::store {

class AppStore;

inline constexpr std::string_view kPreferencesKey = "preferences";
inline constexpr std::string_view kSteamAccountIdKey = "steam_account_id";
inline constexpr std::string_view kInstallTokenMirrorKey = "rarivuzaz_install_token";
// The build lab's game-data catalogue, which the page stores.
inline constexpr std::string_view kCatalogKey = "catalog";

// The value under `key`; nothing for a missing row, a NULL or non-text value,
// or any database error.
std::optional<std::string> settings_get(AppStore& store, std::string_view key);

// The same read telling a missing row (or a NULL or non-text value) from a
// database error, for writers that must not replace what they could not
// read.
Result<std::optional<std::string>> settings_get_checked(AppStore& store, std::string_view key);

// The same read and upsert on a connection the caller holds, for code that
// keeps a short-lived connection of its own; no cache is touched.
std::optional<std::string> settings_read(Connection& db, std::string_view key, Prepare mode = Prepare::Cached);
Result<void> settings_write(Connection& db, std::string_view key, std::string_view value,
                            Prepare mode = Prepare::Cached);

// Inserts or replaces the value under `key`. A successful write of
// "steam_account_id" or "preferences" drops the matching cache before it
// returns; a failed write leaves both caches alone. A write the disk refuses
// is reported by the store itself (the data-folder watch), so a caller with
// nothing else to do about it goes on and discards the error.
Result<void> settings_set(AppStore& store, std::string_view key, std::string_view value);

// The signed-in Steam account number, cached until "steam_account_id" is
// written again. A 64-bit Steam id is reduced to its account number.
std::optional<std::uint64_t> current_steam_account_id(AppStore& store);

// The stored preferences document when it parses as a JSON object. The
// interface writes it whole; nothing here fills in defaults.
std::optional<Json> preferences_get(AppStore& store);

// Stores a whole preferences document (compact, members in their order).
Result<void> preferences_set(AppStore& store, const Json& document);

// A member of the `general` section when it is a JSON boolean / a JSON text.
std::optional<bool> pref_general_bool(AppStore& store, std::string_view name);
std::optional<std::string> pref_general_text(AppStore& store, std::string_view name);

// A `general` flag that is on only when stored as the JSON value true.
inline bool pref_general_flag(AppStore& store, std::string_view name) {
  return pref_general_bool(store, name).value_or(false);
}

}  // namespace qm::store
