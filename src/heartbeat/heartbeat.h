#pragma once
// The heartbeat: one authenticated POST to "/rarivuzaz/heartbeat" a minute
// after start and then every five minutes, saying this installation runs,
// which version, and which Steam account is signed in. The reply is unused;
// a failed beat is noted at DEBUG and the next beat is the retry.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "util/repeating_task.h"
#include "util/time.h"

namespace qm::store {
class AppStore;
}

namespace qm::heartbeat {

inline constexpr std::chrono::seconds kFirstBeatDelay{60};
inline constexpr std::chrono::seconds kBeatPause{300};

// {"sessionId","appVersion","platform","product","accountId"}, compact; the
// account is -1 without a store or a signed-in account.
std::string heartbeat_body(store::AppStore* store, const std::string& session_id);

// The task "heartbeat", started by its owner; it beats until the owner
// stops. A beat waits on the backend, so it runs on a network worker.
RepeatingTask heartbeat_task(std::shared_ptr<store::AppStore> store);

// The same beats on the calling thread, paused by `sleep`, which waits the
// given time and answers whether to go on; for a test.
void heartbeat_run(std::shared_ptr<store::AppStore> store, const std::function<bool(Millis)>& sleep);

}  // namespace qm::heartbeat
