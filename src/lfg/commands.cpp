#include "lfg/commands.h"

#include <optional>
#include <string>
#include <vector>

#include "lfg/manager.h"
#include "store/app_store.h"

namespace qm::lfg {
namespace {

using commands::CommandContext;

constexpr std::int64_t kPageSize = 12;

// The signed-in account, nothing without a store or an account.
std::optional<std::uint64_t> signed_in(const CommandContext& c) {
  auto store = c.app().state<store::AppStore>();
  if (!store) return std::nullopt;
  return store::current_steam_account_id(*store);
}

// The entries of `extra`, when it is an object, into `message`: a new key
// goes to the end, a present one (a fixed field too) is replaced in place.
void merge_into(Json& message, const Json& extra) {
  if (!extra.is_object()) return;
  for (auto it = extra.begin(); it != extra.end(); ++it) message[it.key()] = it.value();
}

void send(LfgManager& manager, Json message) { (void)manager.command_tx.send(Send{std::move(message)}); }

// An arm that needs the account: its message is built only for a signed-in
// user; without one the arguments are dropped and nothing is sent.
template <typename Build>
void account_arm(commands::CommandTable& table, const char* name, std::initializer_list<const char*> keys,
                 Build build) {
  std::vector<const char*> names(keys);
  table.sync(name, [names, build](CommandContext& c) -> Result<Json> {
    auto manager = TRY(c.state<LfgManager>("mgr"));
    std::vector<Json> args;
    for (const char* key : names) args.push_back(TRY(c.arg<Json>(key)));
    auto account = signed_in(c);
    if (!account) return nullptr;
    send(*manager, build(*account, args));
    return nullptr;
  });
}

// An arm that sends `type` followed by its arguments under their own keys.
void plain_arm(commands::CommandTable& table, const char* name, const char* type,
               std::initializer_list<const char*> keys) {
  std::vector<const char*> names(keys);
  table.sync(name, [names, type](CommandContext& c) -> Result<Json> {
    auto manager = TRY(c.state<LfgManager>("mgr"));
    Json message{{"type", type}};
    for (const char* key : names) message[key] = TRY(c.arg<Json>(key));
    send(*manager, std::move(message));
    return nullptr;
  });
}

}  // namespace

void register_lfg_commands(commands::CommandTable& table) {
  table.sync("lfg_get_state", [](CommandContext& c) -> Result<Json> {
    auto manager = TRY(c.state<LfgManager>("mgr"));
    return manager->ui_state->get();
  });
  table.sync("lfg_set_active", [](CommandContext& c) -> Result<Json> {
    auto manager = TRY(c.state<LfgManager>("mgr"));
    bool active = TRY(c.arg<bool>("active"));
    (void)manager->command_tx.send(lfg_set_active_message(active));
    return nullptr;
  });

  account_arm(table, "lfg_publish_party", {"config"}, [](std::uint64_t account, const std::vector<Json>& a) {
    Json message{{"type", "PUBLISH_PARTY"}, {"accountId", account}};
    merge_into(message, a[0]);
    return message;
  });
  account_arm(table, "lfg_update_party", {"partyId", "updates"}, [](std::uint64_t account, const std::vector<Json>& a) {
    Json message{{"type", "UPDATE_PARTY"}, {"partyId", a[0]}, {"accountId", account}};
    merge_into(message, a[1]);
    return message;
  });
  account_arm(table, "lfg_close_party", {"partyId"}, [](std::uint64_t account, const std::vector<Json>& a) {
    return Json{{"type", "CLOSE_PARTY"}, {"partyId", a[0]}, {"accountId", account}};
  });
  account_arm(table, "lfg_apply", {"partyId", "heroes"}, [](std::uint64_t account, const std::vector<Json>& a) {
    return Json{{"type", "APPLY_TO_PARTY"}, {"partyId", a[0]}, {"applicantAccountId", account}, {"heroes", a[1]}};
  });
  account_arm(table, "lfg_get_my_party", {}, [](std::uint64_t account, const std::vector<Json>&) {
    return Json{{"type", "GET_MY_PARTY"}, {"accountId", account}};
  });

  // `page` is the one typed argument: a JSON integer within 64 signed bits.
  table.sync("lfg_fetch_parties", [](CommandContext& c) -> Result<Json> {
    auto manager = TRY(c.state<LfgManager>("mgr"));
    Json filters = TRY(c.arg<Json>("filters"));
    std::int64_t page = TRY(c.arg<std::int64_t>("page"));
    auto account = signed_in(c);
    if (!account) return nullptr;
    Json page_value = page < 0 ? Json(page) : Json(static_cast<std::uint64_t>(page));
    Json message{{"type", "FETCH_PARTIES"}, {"accountId", *account}, {"page", page_value}, {"pageSize", kPageSize}};
    merge_into(message, filters);
    send(*manager, std::move(message));
    return nullptr;
  });

  plain_arm(table, "lfg_accept_application", "ACCEPT_APPLICATION", {"applicationId"});
  plain_arm(table, "lfg_reject_application", "REJECT_APPLICATION", {"applicationId"});
  plain_arm(table, "lfg_get_pending_applications", "GET_PENDING_APPLICATIONS", {"partyId"});
  plain_arm(table, "lfg_add_match_id", "ADD_MATCH_ID", {"partyId", "matchId"});
}

}  // namespace qm::lfg
