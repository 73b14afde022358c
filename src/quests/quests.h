#pragma once
// The quest document of the interface: fetched from the backend for the
// signed-in account, else evaluated locally; stored in QuestManager and
// published as the `quests` event when it changed; and quest claims.
// Both calls that fetch wait on the network and the disk, so they run on
// the blocking pool, never on the main thread.
#include <functional>
#include <string>
#include <string_view>

#include "quests/quest_state.h"
#include "shell_interface/event_sender.h"
#include "util/event.h"
#include "util/time.h"

namespace qm::store {
class AppStore;
}

namespace qm::quests {

class QuestManager;

// The quest document as it is held, the backend's own when it has quests.
inline constexpr Event<QuestState> kQuestsEvent{"quests"};

// What the quest calls work with, handed over by the command bodies.
struct QuestsContext {
  store::AppStore* store = nullptr;  // none without a database
  QuestManager* manager = nullptr;   // none: nothing is held or sent
  shell::EventSender<QuestState> quests_event;
  // Checks the stored sign-in again, off the calling thread.
  std::function<void()> revalidate_sign_in;
};

// GET /quests/{account} while an account is signed in; the local document
// when there is none, the request fails, or the answer holds no quests or
// does not read as quests; the initial document without a database. Held by
// the QuestManager and sent as the `quests` event unless it equals the held
// one as JSON; without a QuestManager nothing is held or sent.
QuestState quests_fetch(const QuestsContext& quests, const Clock& clock = system_clock());

// POST /quests/{account}/claim with {"questId": ...}. A reply that holds
// `quests` and reads as quests is stored, any other reply is followed by a
// full fetch; a refusal answers the held document unchanged, marked
// `claimError` "auth" after an HTTP 401, which also starts a revalidation
// of the stored token.
QuestState quest_claim(const QuestsContext& quests, const std::string& quest_id, const Clock& clock = system_clock());

// Whether a claim's error text is the backend's 401: only that refusal
// asks for the stored sign-in to be checked again.
bool quest_claim_auth_refused(std::string_view error);

}  // namespace qm::quests
