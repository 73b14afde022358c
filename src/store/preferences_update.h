#pragma once
// The one way a preference changes: a write names the sections and members
// it changes, and they are laid over the document as it is stored at that
// moment. The interface, the close-behaviour choice and the hotkeys all
// write through here, so none of them puts back what another stored since
// it last read the document.
#include <optional>
#include <string>

#include "store/app_store.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::store {

// Nothing when `changes` is an object of sections, each an object of
// members, and no object in it has a member named "__proto__",
// "constructor" or "prototype"; else why not. The page lays the document
// over its defaults member by member, and a member of one of those names
// would change the objects it reads instead of setting a value.
std::optional<std::string> preferences_changes_refusal(const Json& changes);

// `stored` with every named member set to its value, whole (a list or an
// object included). Other sections and members, and the order of the keys
// already there, stay; new keys go at the end. A missing document, or one
// that is not a JSON object, starts from an empty object; so does a section
// that is not an object. Members of those three names that an earlier
// version stored are left out.
Json preferences_merged(const std::optional<std::string>& stored, const Json& changes);

// Reads, merges and writes while holding the connection, so no other writer
// of this process comes in between, and returns the document as stored. A
// document the database fails to read is never overwritten: the read's
// error is returned and nothing is written.
Result<Json> preferences_update(AppStore& store, const Json& changes);

}  // namespace qm::store
