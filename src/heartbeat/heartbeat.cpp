#include "heartbeat/heartbeat.h"

#include "backend/request.h"
#include "diag/diag_init.h"
#include "diag/log.h"
#include "diag/session_identity.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "util/json.h"
#include "util/owned_threads.h"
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

void heartbeat_run(const shell::AppHandle& app, const std::function<bool(Millis)>& sleep) {
  // The session id of this run, as it stood when the thread started.
  std::string session_id = diag::current_session_id();
  if (session_id.empty()) session_id = "unknown";
  auto beat = [&app, &session_id] {
    std::string body = heartbeat_body(app.state<store::AppStore>().get(), session_id);
    auto sent = backend::backend_request("POST", "/rarivuzaz/heartbeat", body, true);
    if (sent) log::debug(kTarget, "rarivuzaz heartbeat sent");
    else log::debug(kTarget, "rarivuzaz heartbeat failed (next beat retries): {}", sent.error());
  };
  RepeatingTask::every(kBeatPause, beat, kFirstBeatDelay).run([&sleep](RepeatingTask::Pause pause) {
    return !sleep(std::chrono::duration_cast<Millis>(pause));
  });
}

void heartbeat_thread(shell::AppHandle app) {
  heartbeat_run(app, [](Millis pause) { return !this_thread_wait_for(pause); });
}

}  // namespace qm::heartbeat
