#include "backend/auth/sign_in_confirm.h"

#include <deque>
#include <utility>

#include "backend/auth/auth_state.h"
#include "backend/auth/keychain.h"
#include "diag/log.h"
#include "platform/steam_registry.h"
#include "util/decimal.h"
#include "util/utf8.h"
#include "util/worker_pool.h"

namespace qm::backend {
namespace {

constexpr std::string_view kTarget = QM_TARGET("backend::auth");

struct Question {
  AccountToConfirm account;
  UnconfirmedSignIn sign_in;
  // The work of the sign-in the token came for: its host asks, its sink
  // takes what the player keeps.
  SignInWork work;
  std::uint64_t serial = 0;  // tells a late or second answer from the one awaited
};

// One question at a time, the others waiting in the order their tokens
// came. Main thread only.
struct Questions {
  std::deque<Question> waiting;
  std::optional<Question> shown;
  std::function<void()> withdraw;
  std::uint64_t next_serial = 1;
};

Questions& questions() {
  static Questions* q = new Questions();
  return *q;
}

void ask_next();

void answered(std::uint64_t serial, bool keep) {
  Questions& q = questions();
  if (!q.shown || q.shown->serial != serial) return;
  Question question = std::move(*q.shown);
  q.shown.reset();
  q.withdraw = {};
  const std::string& account = question.account.account_id;
  if (!keep) {
    log::warn(kTarget, "auth: the player did not keep the sign-in as account {}; nothing changed", account);
  } else if (!question.sign_in.claim()) {
    log::info(kTarget, "auth: the sign-in as account {} came after another was kept; not kept", account);
  } else {
    log::info(kTarget, "auth: the player kept the sign-in as account {}", account);
    // The keychain may take a moment: not on the main thread.
    pool_post([work = std::move(question.work), response = std::move(question.sign_in.response)] {
      sign_in_keep(work, response);
    });
  }
  ask_next();
}

void ask_next() {
  Questions& q = questions();
  while (!q.shown && !q.waiting.empty()) {
    Question next = std::move(q.waiting.front());
    q.waiting.pop_front();
    if (!next.sign_in.still_open()) continue;
    std::shared_ptr<const SignInHost> host = next.work.host;
    if (!host || !host->ask_to_keep) {
      log::warn(kTarget, "auth: the sign-in as account {} needs the player's word and cannot ask for it; not kept",
                next.account.account_id);
      continue;
    }
    AccountToConfirm account = next.account;
    const std::uint64_t serial = q.next_serial++;
    next.serial = serial;
    q.shown = std::move(next);
    auto withdraw = host->ask_to_keep(account, [serial](bool keep) { answered(serial, keep); });
    // An answer given at once has moved on to the next question already.
    if (q.shown && q.shown->serial == serial) q.withdraw = std::move(withdraw);
  }
}

// Once a sign-in is decided, its other questions have nothing to decide.
void drop_decided() {
  Questions& q = questions();
  std::erase_if(q.waiting, [](const Question& question) { return !question.sign_in.still_open(); });
  if (q.shown && !q.shown->sign_in.still_open()) {
    auto withdraw = std::exchange(q.withdraw, {});
    q.shown.reset();
    if (withdraw) withdraw();
  }
  ask_next();
}

}  // namespace

AccountToConfirm account_to_confirm(const Json& response, std::optional<std::uint32_t> steam_account) {
  AccountToConfirm account;
  // Shown and logged: only as the number it must be.
  if (auto id = parse_unsigned_decimal(auth_account_text(response))) account.account_id = std::to_string(*id);
  if (const Json* profile = json_member(response, "profile"))
    if (auto name = json_string(*profile, "name")) account.name = utf8_prefix(utf8_lossy(*name), kConfirmNameLimit);
  account.steam_account = steam_account;
  return account;
}

void sign_in_confirm_or_drop(const SignInWork& work, UnconfirmedSignIn sign_in) {
  AccountToConfirm account = account_to_confirm(sign_in.response, platform::steam_active_user());
  const auto named = parse_unsigned_decimal(account.account_id);
  if (account.steam_account && named && *named == *account.steam_account) {
    if (sign_in.claim()) sign_in_keep(work, sign_in.response);
    else log::info(kTarget, "auth: a sign-in came after another was kept for the same sign-in; not kept");
    return;
  }
  log::warn(kTarget, "auth: a sign-in without its state names account {}, not Steam's account on this PC ({}); "
                     "asking the player",
            account.account_id.empty() ? "(none)" : account.account_id,
            account.steam_account ? std::to_string(*account.steam_account) : "none");
  const bool queued = work.main.run_on_main([question = Question{std::move(account), std::move(sign_in), work}]() mutable {
    questions().waiting.push_back(std::move(question));
    ask_next();
  });
  if (!queued) log::warn(kTarget, "auth: the sign-in could not be put to the player; not kept");
}

void sign_in_keep(const SignInWork& work, const Json& response) {
  if (auto token = json_string(response, "appToken")) {
    if (auto stored = app_token_sign_in(*token); !stored)
      log::warn(kTarget, "failed to store app token in keychain: {}", stored.error());
  }
  auth_apply_profile(work.state, response);
  (void)work.main.run_on_main([] { drop_decided(); });
}

}  // namespace qm::backend
