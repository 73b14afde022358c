/*
 * Builds the heartbeat's JSON body and wraps its sending in a repeating task. The task's closure
 * owns the store pointer and the session id, rebuilds the body on each beat, so a changed account
 * shows at the next one, and posts it through the backend helper. heartbeat_run drives the same
 * task on the calling thread, so both ways share one beat.
 */
#include "heartbeat/heartbeat.h"

#include "backend/request.h"
#include "diag/diag_init.h"
#include "diag/log.h"
#include "diag/session_identity.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "util/json.h"
#include "util/repeating_task.h"

namespace qm::heartbeat {
namespace {

constexpr std::string_view kTarget = QM_TARGET("heartbeat");

}  // namespace

std::string heartbeat_body(store::AppStore* store, const std::string& session_id) {
  Json account = -1;
  if (store)
    if (auto id = store::current_steam_account_id(*store)) account = *id;
  return json_dump(Json{{"sessionId", session_id},
                        {"appVersion", diag::kAppVersion},
                        {"platform", "linux"},
                        {"product", "rarivuzaz"},
                        {"accountId", account}});
}

RepeatingTask heartbeat_task(std::shared_ptr<store::AppStore> store) {
  // The session id of this run, as it stood when the task was made.
  std::string session_id = diag::current_session_id();
  // The id is read once and an empty one goes out as "unknown", so the beats of one task carry the
  // same text.
  if (session_id.empty()) session_id = "unknown";
  auto beat = [store = std::move(store), session_id = std::move(session_id)] {
    std::string body = heartbeat_body(store.get(), session_id);
    auto sent = backend::backend_request("POST", "/rarivuzaz/heartbeat", body, true);
    if (sent) log::debug(kTarget, "rarivuzaz heartbeat sent");
    else log::debug(kTarget, "rarivuzaz heartbeat failed (next beat retries): {}", sent.error());
  };
  return RepeatingTask::every(kBeatPause, std::move(beat), kFirstBeatDelay).runs(RepeatingTask::Runs::on_network);
}

void heartbeat_run(std::shared_ptr<store::AppStore> store, const std::function<bool(Millis)>& sleep) {
  heartbeat_task(std::move(store)).run([&sleep](RepeatingTask::Pause pause) {
    // The two callbacks answer in opposite senses: `sleep` returns true to go on, so its answer is
    // negated for the task.
    return !sleep(std::chrono::duration_cast<Millis>(pause));
  });
}

}  // namespace qm::heartbeat
