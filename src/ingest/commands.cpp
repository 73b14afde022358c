/*
 * Registers the commands of the ingestion page and its events in the command table, and adapts
 * their arguments to the ingest functions. The handlers hold almost no logic: they find the shared
 * ingest state, resolve the account where one is needed, and pass both on. Some receive the reader
 * and the ingest state as managed parameters; others look the state up through the context, so
 * they also work on a handle that lacks it. Handlers take the state as a shared pointer where the
 * called function wants to keep it, and by reference otherwise.
 */
#include "ingest/commands.h"

#include "commands/owners.h"
#include "commands/subsystem.h"
#include "history/manager.h"
#include "ingest/account.h"
#include "ingest/check.h"
#include "ingest/copy_session.h"
#include "ingest/id_sync.h"
#include "ingest/ingest_retry.h"
#include "ingest/ingest_match.h"
#include "ingest/match_id_text.h"
#include "ingest/page_commands.h"
#include "ingest/page_state.h"
#include "ingest/pause.h"
#include "ingest/sync_state.h"
#include "reader/reader.h"
#include "util/record_table.h"

namespace qm::ingest {
namespace {

using commands::CommandContext;
using commands::CommandTable;
using commands::Declared;
using commands::Mode;
using commands::Subsystem;
using history::HistoryManager;
using reader::GameReader;
using StringList = std::vector<std::string>;
using SharedIngest = std::shared_ptr<IngestShared>;

// The ingest state the start-up made. The bodies that take no other managed
// object answer a handle without it (a test's bare one) as a state that has
// done nothing yet would, and so the page is never refused for it.
SharedIngest ingest_state_of(const shell::AppHandle& app) {
  if (auto shared = app.state<IngestShared>()) return shared;
  // Made anew on each call and not stored in the app, so two calls on a bare handle do not see
  // each other's changes.
  return std::make_shared<IngestShared>();
}

// The match the player picked, if any, and the page's mode filter.
struct CopyNextArgs {
  // Missing and empty text mean the same to ingest_copy_next: take the first waiting match.
  std::optional<std::string> match_id;
  // Missing and empty differ, unlike for match_id: ingest_mode_admits lets every row through
  // without a list and none through with an empty one.
  std::optional<StringList> modes;
};

const record::Codec& codec_for(record::Tag<CopyNextArgs>) {
  // Both keys are defaulted, so a call that gives neither is valid and simply asks for the next
  // match.
  static const record::RecordCodec codec("CopyNextArgs", {
                                                             record::defaulted<&CopyNextArgs::match_id>("matchId"),
                                                             record::defaulted<&CopyNextArgs::modes>("modes"),
                                                         });
  return codec;
}

// The page to show, from 1, and what the player filtered and picked.
struct PageStateArgs {
  // The codec requires this key, so the 0 here is just the value before decoding and not a usable
  // page.
  std::uint32_t page = 0;
  std::optional<std::string> filter;
  std::optional<StringList> modes;
  std::optional<std::string> selected;
};

const record::Codec& codec_for(record::Tag<PageStateArgs>) {
  // Only the page number is required. The codec's name differs from the struct's, so a search for
  // one does not find the other.
  static const record::RecordCodec codec("IngestPageStateArgs", {
                                                                    record::required<&PageStateArgs::page>("page"),
                                                                    record::defaulted<&PageStateArgs::filter>("filter"),
                                                                    record::defaulted<&PageStateArgs::modes>("modes"),
                                                                    record::defaulted<&PageStateArgs::selected>(
                                                                        "selected"),
                                                                });
  return codec;
}

// Whether the ingestion page is open.
struct PageOpen {
  bool open = false;
};

const record::Codec& codec_for(record::Tag<PageOpen>) {
  // Required, so a call that forgets the key is refused instead of being read as "closed".
  static const record::RecordCodec codec("IngestPageOpen", {record::required<&PageOpen::open>("open")});
  return codec;
}

// The page's commands are listed under the dispatcher, whose own arms they
// were; the retry and the events are the ingest's.
void declare_page_commands(Subsystem& page) {
  // The names in braces stand for the handler's managed parameters in the same order: mgr, reader,
  // ingest. Keep the two in step when adding or removing one.
  page.command({"ingest_page_active", Declared::Sync, Mode::Blocking, {"mgr", "reader", "ingest"}},
               [](CommandContext&, const PageOpen& args, HistoryManager& manager, GameReader& reader,
                  SharedIngest shared) -> Result<void> {
                 ingest_page_active(shared, manager, reader, args.open);
                 return Ok();
               });
  // The harvest's last progress as the worker sent it; empty before the first.
  page.command({"history_progress_get", Declared::Sync, Mode::Sync, {"mgr"}},
               [](CommandContext&, commands::NoArgs, HistoryManager& manager) -> Result<history::HistoryProgress> {
                 return manager.last_progress().value_or(history::HistoryProgress{});
               });
  // Runs in Blocking mode because resolving the account takes the reader lock, which may have to
  // be waited for.
  page.command({"ingest_page_state", Declared::Inline, Mode::Blocking, {"reader", "ingest"}},
               [](CommandContext&, const PageStateArgs& args, GameReader& reader,
                  IngestShared& shared) -> Result<IngestPageState> {
                 // The whole IngestAccount is passed on here, while the copy and pause commands
                 // need just its `account` field.
                 const IngestAccount account = ingest_resolve_account(shared.work.store(), reader);
                 return ingest_page_state_build(shared, account, args.page, args.filter, args.modes,
                                                selected_match_id(args.selected));
               });
}

// These two commands work from the client account in the store and do not touch the reader, so
// they need no reader lock and can run in Sync mode.
void declare_sync_commands(Subsystem& page) {
  page.command({"ingest_history_sync_backend", Declared::Sync, Mode::Sync},
               [](CommandContext& c, commands::NoArgs) -> Result<bool> {
                 // The refresh goes out before the account is looked up, so the history is asked
                 // to refresh even when the command then answers false. A handle without a manager
                 // skips this step.
                 if (auto manager = c.app().state<HistoryManager>())
                   (void)manager->commands.send(history::HistoryMsg::Refresh{});
                 const SharedIngest shared = ingest_state_of(c.app());
                 const auto client = ingest_client_account(shared->work.store());
                 // False means there is no client account to sync. True below means that a sync
                 // was requested, not that it has started or succeeded, since the request's own
                 // result is dropped.
                 if (!client) return false;
                 (void)ingest_sync_request(shared, *client, SyncRequest::Explicit);
                 return true;
               });
  page.command({"history_sync_get", Declared::Sync, Mode::Sync},
               [](CommandContext& c, commands::NoArgs) -> Result<IngestSyncStatus> {
                 const SharedIngest shared = ingest_state_of(c.app());
                 store::AppStore* store = shared->work.store();
                 // The store may be null here; it is handed on as it is to both functions instead
                 // of being refused.
                 return ingest_sync_status_current(*shared, store, ingest_client_account(store));
               });
}

void declare_check_commands(Subsystem& page) {
  // Takes the shared pointer, not a reference, because the check's thread goes on using the state
  // after this command has answered. The answer is therefore a first status, and progress follows
  // through the event.
  page.command({"ingest_check_all", Declared::Sync, Mode::Blocking, {"reader", "ingest"}},
               [](CommandContext&, commands::NoArgs, GameReader& reader, SharedIngest shared) {
                 return ingest_check_all(shared, reader);
               });
  page.command({"ingest_check_cancel", Declared::Sync, Mode::Sync}, [](CommandContext& c, commands::NoArgs) -> Result<bool> {
    // The temporary shared pointer lives until the end of the full expression, so the dereferenced
    // state outlasts the call even when ingest_state_of made it on the spot.
    return ingest_check_cancel(*ingest_state_of(c.app()));
  });
  page.command({"ingest_check_get", Declared::Sync, Mode::Sync},
               [](CommandContext& c, commands::NoArgs) -> Result<IngestCheckStatus> {
                 // Lets a page opened in the middle of a check catch up without waiting for the
                 // next event.
                 return ingest_check_get(*ingest_state_of(c.app()));
               });
}

void declare_copy_commands(Subsystem& page) {
  // A reference is enough, since ingest_copy_next finishes its work before it returns. It may
  // answer with an error, for instance when no account is resolved or the picked match no longer
  // needs action.
  page.command({"ingest_copy_next", Declared::Sync, Mode::Blocking, {"reader", "ingest"}},
               [](CommandContext&, const CopyNextArgs& args, GameReader& reader, IngestShared& shared) {
                 return ingest_copy_next(shared, ingest_resolve_account(shared.work.store(), reader).account,
                                         args.match_id, args.modes);
               });
  // Without an account this answers false, where ingest_copy_next gives an error.
  page.command({"ingest_copy_reset", Declared::Inline, Mode::Blocking, {"reader", "ingest"}},
               [](CommandContext&, commands::NoArgs, GameReader& reader, IngestShared& shared) -> Result<bool> {
                 return ingest_copy_reset(shared, ingest_resolve_account(shared.work.store(), reader).account);
               });
  // Needs the match records but no account, so the reader is not involved. The reference to
  // work.matches stays valid because the temporary shared pointer is held until the call ends.
  page.command({"ingest_mark_unavailable", Declared::Sync, Mode::Sync},
               [](CommandContext& c, const IngestMatchArgs& args) {
                 return ingest_mark_unavailable(ingest_state_of(c.app())->work.matches, args.match_id);
               });
}

void declare_pause_commands(Subsystem& page) {
  page.command({"ingest_rate_limit_pause", Declared::Sync, Mode::Blocking, {"reader", "ingest"}},
               [](CommandContext&, commands::NoArgs, GameReader& reader, IngestShared& shared) {
                 return ingest_rate_limit_pause(shared, ingest_resolve_account(shared.work.store(), reader).account);
               });
  // Unlike the pause, the resume function takes the shared pointer itself, so the handler must ask
  // for SharedIngest.
  page.command({"ingest_rate_limit_resume", Declared::Sync, Mode::Blocking, {"reader", "ingest"}},
               [](CommandContext&, commands::NoArgs, GameReader& reader, SharedIngest shared) {
                 return ingest_rate_limit_resume(shared, ingest_resolve_account(shared->work.store(), reader).account);
               });
}

}  // namespace

// The declare functions above have no effect until they are called here; a new group must be added
// to this list. Both Subsystem objects write to the same table and differ in the owner they list
// their entries under.
void register_ingest_commands(CommandTable& table) {
  Subsystem page(table, commands::owners::kCommandDispatcher);
  declare_page_commands(page);
  declare_sync_commands(page);
  declare_check_commands(page);
  declare_copy_commands(page);
  declare_pause_commands(page);
  // Runs in Network mode, unlike the commands grouped above. It shares its argument type with
  // ingest_retry but is listed under the page's owner.
  page.command({"ingest_match", Declared::Async, Mode::Network},
               [](CommandContext&, const IngestMatchArgs& args, GameReader& reader, IngestShared& shared) {
                 return ingest_match_run(shared, reader, args.match_id);
               });

  Subsystem ingest(table, commands::owners::kMatchIngest);
  ingest.command({"ingest_retry", Declared::Async, Mode::Network, {"reader", "ingest"}},
                 [](CommandContext&, const IngestMatchArgs& args, GameReader& reader, IngestShared& shared) {
                   return ingest_retry(shared, reader, args.match_id);
                 });
  // Events are declared beside the retry, under the ingest's owner. kIngestCheckEvent is the one
  // that carries the check's progress.
  ingest.event(kHistorySyncEvent);
  ingest.event(kIngestCheckEvent);
}

}  // namespace qm::ingest
