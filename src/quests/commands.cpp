/*
 * Registers the quest commands and gathers what they need from the application's managed state.
 * Reading the state copies the held document, while refreshing and claiming build a fresh context
 * for each call and pass it to the quest functions. The results go back to the caller as a
 * QuestState or an error.
 */
#include "quests/commands.h"

#include <string>

#include "backend/auth/validation.h"
#include "backend/commands.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "quests/manager.h"
#include "quests/quests.h"
#include "store/app_store.h"
#include "util/record_table.h"
#include "util/worker_pool.h"

namespace qm::quests {
namespace {

using commands::CommandContext;
using commands::NoArgs;

struct ClaimArgs {
  std::string quest_id;
};

// The codec is built on the first call and reused. The argument is named questId on the wire and
// is required, so a claim without it does not decode.
const record::Codec& codec_for(record::Tag<ClaimArgs>) {
  static const record::RecordCodec codec("QuestClaimArgs", {record::required<&ClaimArgs::quest_id>("questId")});
  return codec;
}

}  // namespace

QuestsContext quests_context(const shell::AppHandle& app) {
  return {.store = app.state<store::AppStore>().get(),
          .manager = app.state<QuestManager>().get(),
          .quests_event = shell::EventSender<QuestState>(app, kQuestsEvent),
          .revalidate_sign_in = [sign_in = backend::auth_state_sink_of(app)] {
            // Revalidation runs on the worker pool, so whoever calls this does not wait for it.
            // The sink is captured by value in both lambdas, which leaves neither tied to the app
            // reference.
            pool_post([sign_in] { backend::auth_revalidate_thread(sign_in); });
          }};
}

// The document is the backend's when it has quests for the account, passed
// on as it came (quest_state.h).
void register_quest_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem quests(table, commands::owners::kFriendsQuests);
  quests.event(kQuestsEvent);
  // This one only copies the document under its lock, so it runs in Sync mode; the two below use
  // Network mode.
  quests.command({"quests_get_state", Declared::Sync, Mode::Sync, {"manager"}},
                 [](CommandContext&, const NoArgs&, QuestManager& manager) -> Result<QuestState> {
                   return quests_state_snapshot(manager);
                 });
  quests.command({"quests_refresh", Declared::Sync, Mode::Network},
                 [](CommandContext& c, const NoArgs&) -> Result<QuestState> {
                   return quests_fetch(quests_context(c.app()));
                 });
  quests.command({"quest_claim", Declared::Sync, Mode::Network},
                 [](CommandContext& c, const ClaimArgs& args) -> Result<QuestState> {
                   return quest_claim(quests_context(c.app()), args.quest_id);
                 });
}

}  // namespace qm::quests
