/*
 * Builds what the ingestion page shows for one account by joining the stored match history, the
 * backend's ids, the tracker's records and the owed set. One status is worked out per history row,
 * and the counts, the session tally, the filtered cards and the next match to copy are all drawn
 * from that list. The store is read before the ingest lock is taken, and the lock is held just
 * long enough to copy what the page needs. The codecs at the end give each part its JSON field
 * names.
 */
#include "ingest/page_state.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "ingest/card.h"
#include "ingest/history_view.h"
#include "ingest/pause.h"
#include "ingest/sync_state.h"
#include "store/history_queries.h"
#include "util/record_table.h"

namespace qm::ingest {
namespace {

// What every page read starts from: the rows newest first, the backend's
// ids and the tracker's records.
struct PageInputs {
  // The index of a row is the key that ties statuses and positions to it, so the order must not
  // change after reading.
  std::vector<store::InGameHistoryRow> rows;
  IdSet backend_ids;
  TrackerEntries entries;
};

// Both the page and the needs-action list read through here, so they see the same order and the
// same inputs. Each call reads the store afresh; nothing is cached.
PageInputs page_inputs_read(store::AppStore& store, AccountId account) {
  PageInputs inputs;
  inputs.rows = store::in_game_history_list(store, account);
  // Match ids stand in for time: the higher id is taken as the newer match. The stable sort leaves
  // rows with equal ids in the order the store gave them.
  std::stable_sort(inputs.rows.begin(), inputs.rows.end(),
                   [](const auto& a, const auto& b) { return a.match_id > b.match_id; });
  for (MatchId id : store::ingest_backend_ids_list(store, account)) inputs.backend_ids.insert(id);
  inputs.entries = ingest_tracker_entries_read(store);
  return inputs;
}

// The pointer leads into the map, so it holds only while the inputs live; null means the tracker
// has no record of the match.
const IngestTrackerEntry* entry_of(const TrackerEntries& entries, MatchId id) {
  auto it = entries.find(id);
  return it == entries.end() ? nullptr : &it->second;
}

// A status outside these five is counted nowhere, so the sum may be lower than the number of rows.
IngestStatusCounts counts_of(const std::vector<IngestCardStatus>& statuses) {
  IngestStatusCounts counts;
  for (IngestCardStatus status : statuses) {
    if (status == "available") ++counts.available;
    else if (status == "not_ingested") ++counts.not_ingested;
    else if (status == "waiting") ++counts.waiting;
    else if (status == "ingesting") ++counts.ingesting;
    else if (status == "unavailable") ++counts.unavailable;
  }
  return counts;
}

// Each copied match once, in row order.
IngestSessionCounts session_of(const PageInputs& in, const std::vector<IngestCardStatus>& statuses,
                               const IdSet& owed) {
  IngestSessionCounts session;
  IdSet seen;
  for (std::size_t i = 0; i < in.rows.size(); ++i) {
    const MatchId id = in.rows[i].match_id;
    // The owed test comes first, so `seen` gathers copied ids only; a second row with the same id
    // fails the insert and is skipped.
    if (!owed.contains(id) || !seen.insert(id).second) continue;
    ++session.copied;
    // A copied match that is still waiting or not ingested raises `copied` alone, so the other
    // four need not add up to it.
    if (statuses[i] == "available") ++session.ingested;
    else if (statuses[i] == "unavailable") ++session.failed;
    else if (statuses[i] == "ingesting") {
      // An ingesting match is split by its tracker record: one that needs opening in the game's
      // history is awaiting the player, and one without that mark, or without a record, is
      // processing.
      const IngestTrackerEntry* entry = entry_of(in.entries, id);
      if (entry != nullptr && entry->needs_history_open) ++session.awaiting;
      else ++session.processing;
    }
  }
  return session;
}

// Where each row stands in the game's own list: its place in the canon list
// of this account (the last place of an id listed twice), else its row index.
std::vector<std::uint32_t> positions_of(const PageInputs& in, const std::optional<CanonList>& canon) {
  std::unordered_map<MatchId, std::uint32_t> canon_places;
  // Zero ids get no place but still take up an index. Canon ids 50, 0, 40, 50 give 40 place 2 and
  // 50 place 3; a row with id 30 at row index 1 is not listed and keeps position 1.
  if (canon)
    for (std::size_t i = 0; i < canon->ids.size(); ++i)
      if (canon->ids[i] != 0) canon_places[canon->ids[i]] = static_cast<std::uint32_t>(i);
  std::vector<std::uint32_t> positions(in.rows.size());
  for (std::size_t i = 0; i < in.rows.size(); ++i) {
    auto it = canon_places.find(in.rows[i].match_id);
    positions[i] = it != canon_places.end() ? it->second : static_cast<std::uint32_t>(i);
  }
  return positions;
}

// The view and each of its hooks may be unset, so each is tested before it is called; an unset one
// counts as false.
history::HistoryProgress progress_of(const IngestHistoryView* view, store::AppStore& store, AccountId account) {
  const bool complete = view && view->complete && view->complete(store, account);
  const bool page_open = view && view->page_open && view->page_open();
  // An incomplete history means backfill whether or not the page is open. The open page matters
  // only once the history is complete, choosing assisted over dormant. Without a view, `complete`
  // is false and the mode is backfill.
  const HistoryMode mode = !complete ? HistoryMode::Backfill : page_open ? HistoryMode::Assisted : HistoryMode::Dormant;
  const bool awaiting = view && view->awaiting_evidence && view->awaiting_evidence();
  if (view && view->progress) return view->progress(store, account, mode, awaiting);
  // Without the harvest nothing is known of the game's list but its mode.
  history::HistoryProgress progress;
  progress.account_id = std::to_string(account);
  progress.mode = mode == HistoryMode::Backfill ? "backfill" : mode == HistoryMode::Assisted ? "assisted" : "dormant";
  return progress;
}

// A list for another account, or an empty one, is treated as no list, so positions fall back to
// row indexes instead of mixing two accounts' orders.
std::optional<CanonList> canon_of(const IngestHistoryView* view, AccountId account) {
  if (!view || !view->canon) return std::nullopt;
  auto canon = view->canon();
  if (!canon || canon->account != account || canon->ids.empty()) return std::nullopt;
  return canon;
}

}  // namespace

IngestPageState ingest_page_state_build(IngestShared& shared, const IngestAccount& account,
                                        std::uint32_t page, const std::optional<std::string>& filter,
                                        const std::optional<std::vector<std::string>>& modes,
                                        std::optional<MatchId> selected) {
  IngestPageState state;
  state.account = account;
  IngestPage& page_out = state.page;
  IngestPageProgress& progress = state.progress;
  // "all" is stored as no filter, so later code has one case for showing everything.
  if (filter && *filter != "all") page_out.filter = filter;
  page_out.modes = modes;
  // This runs before the early return and before the pause is read at the end, so `rate_limited`
  // reflects restored pauses.
  ingest_pause_restore(shared);
  store::AppStore* store = shared.work.store();
  // Without a store or a resolved account the page gets its defaults, with only the account,
  // filter and modes filled in.
  if (!store || !account.account) return state;
  const AccountId acct = *account.account;
  const IngestHistoryView* view = shared.work.history.get();

  // Records are read here, ahead of the lock below, because match records must never be loaded
  // while it is held.
  const PageInputs in = page_inputs_read(*store, acct);
  IdSet owed;
  std::optional<MatchId> last_copied;
  // Owed ids and the last copied id are taken under one lock, so both come from the same moment.
  shared.state.with([&](const IngestState& held) {
    for (auto it = held.owed.lower_bound({acct, 0}); it != held.owed.end() && it->first == acct; ++it)
      owed.insert(it->second);
    if (auto it = held.last_copied.find(acct); it != held.last_copied.end()) last_copied = it->second;
  });

  std::vector<IngestCardStatus> statuses;
  statuses.reserve(in.rows.size());
  // One status per row in row order, so `statuses[i]` belongs to `in.rows[i]`. The helpers below
  // rely on the two having equal length.
  for (const auto& row : in.rows) statuses.push_back(ingest_card_status_of(row.match_id, in.backend_ids, in.entries, owed));
  state.session = session_of(in, statuses, owed);
  progress.counts = counts_of(statuses);
  progress.canon_total = static_cast<std::uint32_t>(in.rows.size());
  const std::vector<std::uint32_t> positions = positions_of(in, canon_of(view, acct));

  // Takes a row index, not an id or a place in the filtered list, and reads four things at that
  // same row.
  auto card_at = [&](std::size_t i) {
    const MatchId id = in.rows[i].match_id;
    return ingest_card_of(
        IngestCardSource{&in.rows[i], statuses[i], entry_of(in.entries, id), positions[i], owed.contains(id)});
  };
  // Finds the first row with the id and ignores filter and page, so a selected match keeps its
  // card when the list does not show it. An id without a history row gives nothing.
  auto card_of = [&](std::optional<MatchId> id) -> std::optional<IngestCard> {
    if (!id) return std::nullopt;
    for (std::size_t i = 0; i < in.rows.size(); ++i)
      if (in.rows[i].match_id == *id) return card_at(i);
    return std::nullopt;
  };

  // Holds row indexes rather than cards, so cards are built just for the page shown.
  std::vector<std::size_t> filtered;
  for (std::size_t i = 0; i < in.rows.size(); ++i)
    if ((!page_out.filter || statuses[i] == *page_out.filter) && ingest_mode_admits(in.rows[i], modes))
      filtered.push_back(i);
  page_out.total = static_cast<std::uint32_t>(filtered.size());
  // Rounds up, with at least one page. If a page held 20 cards, 41 matches would give (41 + 19) /
  // 20 = 3 pages, and no matches would give 0, raised to 1.
  page_out.pages = std::max<std::uint32_t>(1, (page_out.total + kCardsPerPage - 1) / kCardsPerPage);
  // A page past the end, as after the list shrinks, becomes the last one, and 0 becomes 1. The
  // index is thus at least 1, and the subtraction below cannot wrap.
  page_out.index = std::clamp<std::uint32_t>(page, 1, page_out.pages);
  const std::size_t first = std::size_t{page_out.index - 1} * kCardsPerPage;
  for (std::size_t k = first; k < filtered.size() && k < first + kCardsPerPage; ++k)
    page_out.cards.push_back(card_at(filtered[k]));

  state.selected = card_of(selected);

  // The copy panel is filled only under the waiting filter; otherwise `copy_next` stays unset.
  if (filter == "waiting") {
    std::vector<MatchId> waiting;
    for (std::size_t i = 0; i < in.rows.size(); ++i)
      if (statuses[i] == "waiting" && ingest_mode_admits(in.rows[i], modes)) waiting.push_back(in.rows[i].match_id);
    std::optional<MatchId> next;
    // A selection that is itself waiting under the current modes is offered next; any other
    // selection gives way to the newest waiting match.
    if (selected && std::find(waiting.begin(), waiting.end(), *selected) != waiting.end()) next = selected;
    else if (!waiting.empty()) next = waiting.front();
    // The total is what is left plus what was done: with 3 copied and 5 waiting, the last two
    // values are 3 and 8.
    state.copy_next = IngestCopyNext{card_of(last_copied), card_of(next), state.session.copied,
                                     static_cast<std::uint32_t>(waiting.size()) + state.session.copied};
  }

  // Only the base part is assigned, so the counts and `canon_total` set above survive.
  static_cast<history::HistoryProgress&>(progress) = progress_of(view, *store, acct);
  progress.backend = ingest_sync_status_snapshot(shared, store, acct);
  // The atomic flag overrides whatever the snapshot says about running, since it is what guards a
  // sync.
  progress.backend.running = shared.sync_running.load(std::memory_order_acquire);
  state.rate_limited = ingest_account_paused(shared, acct);
  return state;
}

// Uses the same status rule as the cards, so a match is listed here exactly when its card would
// show that status for the same owed set. Ids come newest first. The caller passes the owed ids
// in, so the ingest lock is not taken here.
std::vector<MatchId> ingest_needs_action_list(store::AppStore& store, AccountId account, std::string_view status,
                                              const std::set<MatchId>& owed,
                                              const std::optional<std::vector<std::string>>& modes) {
  const PageInputs in = page_inputs_read(store, account);
  const IdSet owed_ids(owed.begin(), owed.end());
  std::vector<MatchId> ids;
  for (const auto& row : in.rows) {
    if (!ingest_mode_admits(row, modes)) continue;
    if (ingest_card_status_of(row.match_id, in.backend_ids, in.entries, owed_ids) == status) ids.push_back(row.match_id);
  }
  return ids;
}

const record::Codec& codec_for(record::Tag<IngestStatusCounts>) {
  using C = IngestStatusCounts;
  // The codec is a local static, built on the first call and shared by later ones; the strings are
  // the names the page reads, so renaming one breaks the page.
  static const record::RecordCodec codec("IngestStatusCounts", {
                                                                   record::required<&C::available>("available"),
                                                                   record::required<&C::not_ingested>("notIngested"),
                                                                   record::required<&C::waiting>("waiting"),
                                                                   record::required<&C::ingesting>("ingesting"),
                                                                   record::required<&C::unavailable>("unavailable"),
                                                               });
  return codec;
}

const record::Codec& codec_for(record::Tag<IngestSessionCounts>) {
  using C = IngestSessionCounts;
  static const record::RecordCodec codec("IngestSessionCounts", {
                                                                    record::required<&C::copied>("copied"),
                                                                    record::required<&C::awaiting>("awaiting"),
                                                                    record::required<&C::processing>("processing"),
                                                                    record::required<&C::ingested>("ingested"),
                                                                    record::required<&C::failed>("failed"),
                                                                });
  return codec;
}

const record::Codec& codec_for(record::Tag<IngestCopyNext>) {
  using C = IngestCopyNext;
  // `copied` and `next` may each be empty, as before the first copy or when nothing is waiting.
  static const record::RecordCodec codec("IngestCopyNext",
                                         {
                                             record::required<&C::copied>("copied"),
                                             record::required<&C::next>("next"),
                                             record::required<&C::index>("index"),
                                             record::required<&C::total>("total"),
                                         },
                                         {.absent = record::Absent::null});
  return codec;
}

const record::Codec& codec_for(record::Tag<IngestPageProgress>) {
  using P = IngestPageProgress;
  // The history fields come from their shared helper and the page's own are appended, so both sit
  // side by side in one flat object. The lambda runs once, when the static is built.
  static const record::RecordCodec codec("IngestPageProgress", [] {
    auto fields = history::history_progress_fields<P>();
    fields.push_back(record::required<&P::backend>("backend"));
    fields.push_back(record::required<&P::counts>("counts"));
    fields.push_back(record::required<&P::canon_total>("canonTotal"));
    fields.push_back(record::required<&P::game_limited>("gameLimited"));
    return fields;
  }());
  return codec;
}

const record::Codec& codec_for(record::Tag<IngestPage>) {
  using P = IngestPage;
  static const record::RecordCodec codec("IngestPage",
                                         {
                                             record::required<&P::index>("index"),
                                             record::required<&P::pages>("pages"),
                                             record::required<&P::filter>("filter"),
                                             record::required<&P::modes>("modes"),
                                             record::required<&P::total>("total"),
                                             record::required<&P::cards>("cards"),
                                         },
                                         {.absent = record::Absent::null});
  return codec;
}

const record::Codec& codec_for(record::Tag<IngestPageState>) {
  using S = IngestPageState;
  static const record::RecordCodec codec("IngestPageState",
                                         {
                                             record::required<&S::account>("account"),
                                             record::required<&S::progress>("progress"),
                                             record::required<&S::page>("page"),
                                             record::required<&S::selected>("selected"),
                                             record::required<&S::copy_next>("copyNext"),
                                             record::required<&S::session>("session"),
                                             record::required<&S::rate_limited>("rateLimited"),
                                         },
                                         {.absent = record::Absent::null});
  return codec;
}

}  // namespace qm::ingest
