/*
 * Checks a set of preference changes, lays it over the stored document and writes the result back.
 * preferences_update runs these steps in order: the check needs no database, then the read, merge
 * and write share one hold of the connection. preferences_merged relies on that check having
 * passed, as it walks each section's members without testing that the section is an object.
 */
#include "store/preferences_update.h"

#include <string_view>
#include <vector>

#include "store/columns.h"
#include "store/settings.h"

namespace qm::store {
namespace {

bool is_object_machinery(std::string_view name) {
  return name == "__proto__" || name == "constructor" || name == "prototype";
}

// The first member of such a name in `value`, at any depth. Walks without
// recursion: the value is the page's, nested as deep as the bridge allows.
std::optional<std::string> object_machinery_member(const Json& value) {
  std::vector<const Json*> pending{&value};
  while (!pending.empty()) {
    const Json* node = pending.back();
    pending.pop_back();
    if (node->is_object()) {
      for (const auto& [name, inner] : node->items()) {
        if (is_object_machinery(name)) return name;
        pending.push_back(&inner);
      }
    } else if (node->is_array()) {
      for (const Json& inner : *node) pending.push_back(&inner);
    }
  }
  return std::nullopt;
}

void drop_object_machinery(Json& value) {
  std::vector<Json*> pending{&value};
  while (!pending.empty()) {
    Json* node = pending.back();
    pending.pop_back();
    if (node->is_object()) {
      for (auto it = node->begin(); it != node->end();) {
        if (is_object_machinery(it.key())) {
          // erase returns the next member, so the iterator must not advance again. Siblings
          // already in pending come before the erased one, so removing it does not shift them.
          it = node->erase(it);
        } else {
          pending.push_back(&it.value());
          ++it;
        }
      }
    } else if (node->is_array()) {
      for (Json& inner : *node) pending.push_back(&inner);
    }
  }
}

}  // namespace

std::optional<std::string> preferences_changes_refusal(const Json& changes) {
  if (!changes.is_object()) return "expected an object of preference sections";
  for (const auto& [section, members] : changes.items())
    if (!members.is_object()) return "the section `" + section + "` is not an object of preferences";
  if (auto name = object_machinery_member(changes)) return "a preference may not be named `" + *name + "`";
  return std::nullopt;
}

Json preferences_merged(const std::optional<std::string>& stored, const Json& changes) {
  Json document = Json::object();
  if (stored) {
    if (auto parsed = json_parse(*stored); parsed && parsed->is_object()) document = std::move(*parsed);
  }
  // Runs before the merge and on the stored document alone: changes holding such a name were
  // already refused.
  drop_object_machinery(document);
  for (const auto& [name, members] : changes.items()) {
    // With {"general":{"a":1,"b":2}} stored, the change {"general":{"b":3}} gives
    // {"general":{"a":1,"b":3}}. A section not stored yet starts as null and becomes an object
    // below.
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
    // first_text would read a failed query as no document, and the write would then replace all
    // stored preferences with the changes alone.
    if (!rows) return Err(std::move(rows.error()));
    Json document = preferences_merged(first_text(rows), changes);
    TRY(settings_write(db, kPreferencesKey, json_dump(document)));
    return document;
  });
  // Dropped after the write, so a reader that misses the cache finds the new document.
  if (merged) store.prefs_cache().invalidate();
  return merged;
}

}  // namespace qm::store
