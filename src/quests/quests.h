#pragma once
// The quest document of the interface: fetched from the backend for the
// signed-in account, else evaluated locally; stored in QuestManager and
// published as the `quests` event when it changed; and quest claims.
// Both calls that fetch wait on the network and the disk, so they run on
// the blocking pool, never on the main thread.
#include <string>
#include <string_view>

#include "handle/app_handle.h"
#include "util/json.h"
#include "util/time.h"

namespace qm::quests {

// Stores `document` and emits `quests` with it unless the held document is
// equal to it as JSON; returns it. Without a QuestManager nothing is
// stored or emitted.
Json quests_store_and_emit(const shell::AppHandle& app, const Json& document);

// GET /quests/{account} while an account is signed in; the local document
// when there is none, the request fails or the answer holds no quests; the
// initial document without a database. Stored and emitted as above.
Json quests_fetch(const shell::AppHandle& app, const Clock& clock = system_clock());

// POST /quests/{account}/claim with {"questId": ...}. A reply that holds
// `quests` is stored, any other reply is followed by a full fetch; a
// refusal answers the held document unchanged, marked `claimError` "auth"
// after an HTTP 401, which also starts a revalidation of the stored token.
Json quest_claim(const shell::AppHandle& app, const std::string& quest_id, const Clock& clock = system_clock());

// Whether a claim's error text is the backend's 401: only that refusal
// asks for the stored sign-in to be checked again.
bool quest_claim_auth_refused(std::string_view error);

}  // namespace qm::quests
