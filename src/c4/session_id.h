#pragma once
// This installation's browser session id: the player's identity towards the
// board-game service, kept in the setting "c4_browser_session_id". A new one
// is 128 random bits, so no one can guess another player's id.
#include <string>

namespace qm::store {
class AppStore;
}

namespace qm::c4 {

inline constexpr const char* kBrowserSessionIdKey = "c4_browser_session_id";

// "c4_" and 32 lower-case hexadecimal digits of fresh random bits.
std::string c4_new_browser_session_id();

// The stored id, or a new one that is stored (a failed store is ignored:
// the id serves this run all the same). Without a store, a new id.
std::string c4_browser_session_id(store::AppStore* store);

}  // namespace qm::c4
