/*
 * Registers this installation in one blocking POST and puts the returned token in three places:
 * the app.db mirror, the credential store and the memory of this run. A failed request or a reply
 * without the token ends the attempt with a warning, before anything is stored.
 */
#include "backend/registration.h"

#include "backend/auth/keychain.h"
#include "backend/install_token.h"
#include "backend/request.h"
#include "diag/diag_init.h"
#include "diag/log.h"
#include "store/app_store.h"
#include "util/json_depth.h"

namespace qm::backend {
namespace {

constexpr std::string_view kTarget = QM_TARGET("backend");
constexpr std::string_view kAuthTarget = QM_TARGET("backend::auth");

}  // namespace

void install_registration_thread(const std::shared_ptr<store::AppStore>& store) {
  Json body{{"appVersion", diag::kAppVersion}, {"platform", "linux"}};
  auto reply = backend_request("POST", "/rarivuzaz/register", json_dump(body), true);
  if (!reply) {
    log::warn(kTarget, "rarivuzaz register failed (retries next launch): {}", reply.error());
    return;
  }
  auto parsed = json_parse_untrusted(*reply);
  auto token = parsed ? json_string(*parsed, "installToken") : std::nullopt;
  if (!token) {
    log::warn(kTarget, "rarivuzaz register: unexpected response body");
    return;
  }
  const std::string install_token = std::move(*token);

  auto mirrored = install_token_mirror_write(install_token);
  auto kept = install_token_entry().set(install_token);
  // Either place is enough for a later start-up load to find the token, so only losing both is
  // worth a warning.
  if (!kept && mirrored) {
    log::debug(kAuthTarget, "install token: keychain unavailable ({}); using the app.db mirror", kept.error());
  } else if (!kept) {
    log::warn(kTarget, "rarivuzaz register: failed to persist install token: {}",
              fmt::format("keychain: {}; app.db: {}", kept.error(), mirrored.error()));
  }
  // Runs whatever the two writes returned, so this run can authenticate even when nothing was
  // saved.
  install_token_replace(install_token);

  if (auto id = json_string(*parsed, "installId")) {
    // The id is optional: a missing field, a null store or a failed write leaves the registration
    // in force.
    if (store) (void)store::settings_set(*store, "rarivuzaz_install_id", *id);
  }
  log::info(kTarget, "registered anonymous companion install");
}

}  // namespace qm::backend
