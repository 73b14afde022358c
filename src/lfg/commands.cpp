#include "lfg/commands.h"

#include <optional>
#include <string>

#include "commands/owners.h"
#include "commands/subsystem.h"
#include "lfg/manager.h"
#include "lfg/state.h"
#include "store/app_store.h"
#include "util/json.h"
#include "util/record_table.h"
#include "wsclient/socket_worker.h"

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

// What a message is to the player. Their own input (an application, a
// party, an answer to an applicant) must never vanish unseen: while the
// service is not connected the worker could only drop it, so the command
// says it was not sent and the page offers to send it again. A read, which
// the page asks again once the connection stands, and the notes the page
// makes by itself go quietly.
enum class Delivery { Input, Quiet };

inline constexpr std::string_view kNotSentText = "not sent: the party service cannot be reached";

Result<void> deliverable(const LfgManager& manager, Delivery delivery) {
  if (delivery == Delivery::Quiet) return Ok();
  if (manager.ui_state->get().connection_status == ws::kConnected) return Ok();
  return Err(std::string(kNotSentText));
}

// The arguments of the arms, each as the party service receives it.
struct ActiveArg {
  bool active = false;
};
struct PublishArgs {
  Json config;
};
struct PartyArg {
  Json party_id;
};
struct UpdatePartyArgs {
  Json party_id;
  Json updates;
};
struct ApplyArgs {
  Json party_id;
  Json heroes;
};
struct FetchArgs {
  Json filters;
  std::int64_t page = 0;
};
struct ApplicationArg {
  Json application_id;
};
struct AddMatchArgs {
  Json party_id;
  Json match_id;
};

const record::Codec& codec_for(record::Tag<ActiveArg>) {
  static const record::RecordCodec codec("LfgSetActive", {record::required<&ActiveArg::active>("active")});
  return codec;
}
const record::Codec& codec_for(record::Tag<PublishArgs>) {
  static const record::RecordCodec codec("LfgPublish", {record::required<&PublishArgs::config>("config")});
  return codec;
}
const record::Codec& codec_for(record::Tag<PartyArg>) {
  static const record::RecordCodec codec("LfgParty", {record::required<&PartyArg::party_id>("partyId")});
  return codec;
}
const record::Codec& codec_for(record::Tag<UpdatePartyArgs>) {
  static const record::RecordCodec codec("LfgUpdateParty", {record::required<&UpdatePartyArgs::party_id>("partyId"),
                                                            record::required<&UpdatePartyArgs::updates>("updates")});
  return codec;
}
const record::Codec& codec_for(record::Tag<ApplyArgs>) {
  static const record::RecordCodec codec("LfgApply", {record::required<&ApplyArgs::party_id>("partyId"),
                                                      record::required<&ApplyArgs::heroes>("heroes")});
  return codec;
}
const record::Codec& codec_for(record::Tag<FetchArgs>) {
  static const record::RecordCodec codec("LfgFetchParties", {record::required<&FetchArgs::filters>("filters"),
                                                             record::required<&FetchArgs::page>("page")});
  return codec;
}
const record::Codec& codec_for(record::Tag<ApplicationArg>) {
  static const record::RecordCodec codec("LfgApplication",
                                         {record::required<&ApplicationArg::application_id>("applicationId")});
  return codec;
}
const record::Codec& codec_for(record::Tag<AddMatchArgs>) {
  static const record::RecordCodec codec("LfgAddMatchId", {record::required<&AddMatchArgs::party_id>("partyId"),
                                                           record::required<&AddMatchArgs::match_id>("matchId")});
  return codec;
}

// An arm that needs the account: its message is built only for a signed-in
// user; without one the arguments are dropped and nothing is sent.
template <typename Args, typename Build>
void account_arm(commands::Subsystem& finder, std::string_view name, Delivery delivery, Build build) {
  finder.command({name, commands::Declared::Sync, commands::Mode::Sync, {"mgr"}},
                 [build, delivery](CommandContext& c, const Args& args, LfgManager& manager) -> Result<void> {
                   auto account = signed_in(c);
                   if (!account) return Ok();
                   TRY(deliverable(manager, delivery));
                   send(manager, build(*account, args));
                   return Ok();
                 });
}

// An arm that sends its message whoever is signed in.
template <typename Args, typename Build>
void plain_arm(commands::Subsystem& finder, std::string_view name, Delivery delivery, Build build) {
  finder.command({name, commands::Declared::Sync, commands::Mode::Sync, {"mgr"}},
                 [build, delivery](CommandContext&, const Args& args, LfgManager& manager) -> Result<void> {
                   TRY(deliverable(manager, delivery));
                   send(manager, build(args));
                   return Ok();
                 });
}

}  // namespace

void register_lfg_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem finder(table, commands::owners::kPartyFinder);
  finder.event(kLfgEvent);
  // The finder's document as the service last described it.
  finder.command({"lfg_get_state", Declared::Sync, Mode::Sync, {"mgr"}},
                 [](CommandContext&, commands::NoArgs, LfgManager& manager) -> Result<LfgDocument> {
                   return manager.ui_state->get();
                 });
  finder.command({"lfg_set_active", Declared::Sync, Mode::Sync, {"mgr"}},
                 [](CommandContext&, const ActiveArg& args, LfgManager& manager) -> Result<void> {
                   (void)manager.command_tx.send(lfg_set_active_message(args.active));
                   return Ok();
                 });

  account_arm<PublishArgs>(finder, "lfg_publish_party", Delivery::Input,
                           [](std::uint64_t account, const PublishArgs& a) {
                             Json message{{"type", "PUBLISH_PARTY"}, {"accountId", account}};
                             merge_into(message, a.config);
                             return message;
                           });
  account_arm<UpdatePartyArgs>(
      finder, "lfg_update_party", Delivery::Input, [](std::uint64_t account, const UpdatePartyArgs& a) {
        Json message{{"type", "UPDATE_PARTY"}, {"partyId", a.party_id}, {"accountId", account}};
        merge_into(message, a.updates);
        return message;
      });
  account_arm<PartyArg>(finder, "lfg_close_party", Delivery::Input, [](std::uint64_t account, const PartyArg& a) {
    return Json{{"type", "CLOSE_PARTY"}, {"partyId", a.party_id}, {"accountId", account}};
  });
  account_arm<ApplyArgs>(finder, "lfg_apply", Delivery::Input, [](std::uint64_t account, const ApplyArgs& a) {
    return Json{{"type", "APPLY_TO_PARTY"}, {"partyId", a.party_id}, {"applicantAccountId", account}, {"heroes", a.heroes}};
  });
  account_arm<commands::NoArgs>(finder, "lfg_get_my_party", Delivery::Quiet,
                                [](std::uint64_t account, commands::NoArgs) {
                                  return Json{{"type", "GET_MY_PARTY"}, {"accountId", account}};
                                });

  // `page` is the one typed argument: a JSON integer within 64 signed bits.
  account_arm<FetchArgs>(finder, "lfg_fetch_parties", Delivery::Quiet, [](std::uint64_t account, const FetchArgs& a) {
    Json page = a.page < 0 ? Json(a.page) : Json(static_cast<std::uint64_t>(a.page));
    Json message{{"type", "FETCH_PARTIES"}, {"accountId", account}, {"page", page}, {"pageSize", kPageSize}};
    merge_into(message, a.filters);
    return message;
  });

  plain_arm<ApplicationArg>(finder, "lfg_accept_application", Delivery::Input, [](const ApplicationArg& a) {
    return Json{{"type", "ACCEPT_APPLICATION"}, {"applicationId", a.application_id}};
  });
  plain_arm<ApplicationArg>(finder, "lfg_reject_application", Delivery::Input, [](const ApplicationArg& a) {
    return Json{{"type", "REJECT_APPLICATION"}, {"applicationId", a.application_id}};
  });
  plain_arm<PartyArg>(finder, "lfg_get_pending_applications", Delivery::Quiet, [](const PartyArg& a) {
    return Json{{"type", "GET_PENDING_APPLICATIONS"}, {"partyId", a.party_id}};
  });
  plain_arm<AddMatchArgs>(finder, "lfg_add_match_id", Delivery::Quiet, [](const AddMatchArgs& a) {
    return Json{{"type", "ADD_MATCH_ID"}, {"partyId", a.party_id}, {"matchId", a.match_id}};
  });
}

}  // namespace qm::lfg
