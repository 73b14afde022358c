#include "ingest/commands.h"

#include "history/manager.h"
#include "ingest/account.h"
#include "ingest/check.h"
#include "ingest/copy_session.h"
#include "ingest/id_sync.h"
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
using history::HistoryManager;
using reader::GameReader;
using StringList = std::vector<std::string>;

// The match the player picked, if any, and the page's mode filter.
struct CopyNextArgs {
  std::optional<std::string> match_id;
  std::optional<StringList> modes;
};

const record::Codec& codec_for(record::Tag<CopyNextArgs>) {
  static const record::RecordCodec codec("CopyNextArgs", {
                                                             record::defaulted<&CopyNextArgs::match_id>("matchId"),
                                                             record::defaulted<&CopyNextArgs::modes>("modes"),
                                                         });
  return codec;
}

// The page to show, from 1, and what the player filtered and picked.
struct PageStateArgs {
  std::uint32_t page = 0;
  std::optional<std::string> filter;
  std::optional<StringList> modes;
  std::optional<std::string> selected;
};

const record::Codec& codec_for(record::Tag<PageStateArgs>) {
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
  static const record::RecordCodec codec("IngestPageOpen", {record::required<&PageOpen::open>("open")});
  return codec;
}

void register_page_commands(CommandTable& table) {
  table.blocking("ingest_page_active",
                 [](CommandContext& c, const PageOpen& args, HistoryManager& manager, GameReader& reader) -> Result<void> {
                   ingest_page_active(c.app(), manager, reader, args.open);
                   return Ok();
                 });
  // The harvest's last progress as the worker sent it; empty before the first.
  table.sync("history_progress_get",
             [](CommandContext&, commands::NoArgs, HistoryManager& manager) -> Result<history::HistoryProgress> {
               return manager.last_progress().value_or(history::HistoryProgress{});
             });
  table.blocking("ingest_page_state",
                 [](CommandContext& c, const PageStateArgs& args, GameReader& reader) -> Result<IngestPageState> {
                   const IngestAccount account = ingest_resolve_account(c.app().state<store::AppStore>().get(), reader);
                   return ingest_page_state_build(c.app(), account, args.page, args.filter, args.modes,
                                                  selected_match_id(args.selected));
                 });
}

void register_sync_commands(CommandTable& table) {
  table.sync("ingest_history_sync_backend", [](CommandContext& c, commands::NoArgs) -> Result<bool> {
    if (auto manager = c.app().state<HistoryManager>()) (void)manager->commands.send(history::HistoryMsg::Refresh{});
    const auto client = ingest_client_account(c.app().state<store::AppStore>().get());
    if (!client) return false;
    (void)ingest_sync_request(c.app(), *client, SyncRequest::Explicit);
    return true;
  });
  table.sync("history_sync_get", [](CommandContext& c, commands::NoArgs) -> Result<IngestSyncStatus> {
    auto store = c.app().state<store::AppStore>();
    return ingest_sync_status_current(*ingest_shared(c.app()), store.get(), ingest_client_account(store.get()));
  });
}

void register_check_commands(CommandTable& table) {
  table.blocking("ingest_check_all", [](CommandContext& c, commands::NoArgs, GameReader& reader) {
    return ingest_check_all(c.app(), reader);
  });
  table.sync("ingest_check_cancel",
             [](CommandContext& c, commands::NoArgs) -> Result<bool> { return ingest_check_cancel(*ingest_shared(c.app())); });
  table.sync("ingest_check_get", [](CommandContext& c, commands::NoArgs) -> Result<IngestCheckStatus> {
    return ingest_check_get(*ingest_shared(c.app()));
  });
}

void register_copy_commands(CommandTable& table) {
  table.blocking("ingest_copy_next", [](CommandContext& c, const CopyNextArgs& args, GameReader& reader) {
    return ingest_copy_next(c.app(), ingest_resolve_account(c.app().state<store::AppStore>().get(), reader).account, args.match_id, args.modes);
  });
  table.blocking("ingest_copy_reset", [](CommandContext& c, commands::NoArgs, GameReader& reader) -> Result<bool> {
    return ingest_copy_reset(*ingest_shared(c.app()),
                             ingest_resolve_account(c.app().state<store::AppStore>().get(), reader).account);
  });
  table.sync("ingest_mark_unavailable", [](CommandContext& c, const IngestMatchArgs& args) {
    return ingest_mark_unavailable(c.app(), args.match_id);
  });
}

void register_pause_commands(CommandTable& table) {
  table.blocking("ingest_rate_limit_pause", [](CommandContext& c, commands::NoArgs, GameReader& reader) {
    return ingest_rate_limit_pause(c.app(), ingest_resolve_account(c.app().state<store::AppStore>().get(), reader).account);
  });
  table.blocking("ingest_rate_limit_resume", [](CommandContext& c, commands::NoArgs, GameReader& reader) {
    return ingest_rate_limit_resume(c.app(), ingest_resolve_account(c.app().state<store::AppStore>().get(), reader).account);
  });
}

}  // namespace

void register_ingest_commands(CommandTable& table) {
  register_page_commands(table);
  register_sync_commands(table);
  register_check_commands(table);
  register_copy_commands(table);
  register_pause_commands(table);
  table.network("ingest_match", [](CommandContext& c, const IngestMatchArgs& args, GameReader& reader) {
    return ingest_match_run(c.app(), reader, args.match_id);
  });
}

}  // namespace qm::ingest
