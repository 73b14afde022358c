#include "ingest/page_state.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "ingest/card.h"
#include "ingest/history_view.h"
#include "ingest/pause.h"
#include "ingest/sync_state.h"
#include "store/history_queries.h"

namespace qm::ingest {
namespace {

// What every page read starts from: the rows newest first, the backend's
// ids and the tracker's records.
struct PageInputs {
  std::vector<store::InGameHistoryRow> rows;
  IdSet backend_ids;
  TrackerEntries entries;
};

PageInputs page_inputs_read(store::AppStore& store, AccountId account) {
  PageInputs inputs;
  inputs.rows = store::in_game_history_list(store, account);
  std::stable_sort(inputs.rows.begin(), inputs.rows.end(),
                   [](const auto& a, const auto& b) { return a.match_id > b.match_id; });
  for (MatchId id : store::ingest_backend_ids_list(store, account)) inputs.backend_ids.insert(id);
  inputs.entries = ingest_tracker_entries_read(store);
  return inputs;
}

const IngestTrackerEntry* entry_of(const TrackerEntries& entries, MatchId id) {
  auto it = entries.find(id);
  return it == entries.end() ? nullptr : &it->second;
}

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
    if (!owed.contains(id) || !seen.insert(id).second) continue;
    ++session.copied;
    if (statuses[i] == "available") ++session.ingested;
    else if (statuses[i] == "unavailable") ++session.failed;
    else if (statuses[i] == "ingesting") {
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

std::shared_ptr<IngestHistoryView> history_view_of(const shell::AppHandle& app) {
  return app.state<IngestHistoryView>();
}

Json progress_of(const shell::AppHandle& app, store::AppStore& store, AccountId account) {
  auto history = history_view_of(app);
  const bool complete = history && history->complete && history->complete(store, account);
  const bool page_open = history && history->page_open && history->page_open();
  const HistoryMode mode = !complete ? HistoryMode::Backfill : page_open ? HistoryMode::Assisted : HistoryMode::Dormant;
  const bool awaiting = history && history->awaiting_evidence && history->awaiting_evidence();
  if (history && history->progress) return history->progress(store, account, mode, awaiting);
  // Without the harvest nothing is known of the game's list but its mode.
  Json progress = history_progress_empty();
  progress["accountId"] = std::to_string(account);
  progress["mode"] = mode == HistoryMode::Backfill ? "backfill" : mode == HistoryMode::Assisted ? "assisted" : "dormant";
  return progress;
}

std::optional<CanonList> canon_of(const shell::AppHandle& app, AccountId account) {
  auto history = history_view_of(app);
  if (!history || !history->canon) return std::nullopt;
  auto canon = history->canon();
  if (!canon || canon->account != account || canon->ids.empty()) return std::nullopt;
  return canon;
}

}  // namespace

Json history_progress_empty() {
  return Json{{"accountId", ""},       {"total", 0},        {"newest", nullptr},    {"oldest", nullptr},
              {"complete", false},     {"pagesLoaded", 0},  {"lastFetchRows", 0},   {"mode", ""},
              {"lastHarvestAt", 0},    {"awaitingEvidence", false}};
}

IngestPageState ingest_page_state_build(const shell::AppHandle& app, const IngestAccount& account,
                                        std::uint32_t page, const std::optional<std::string>& filter,
                                        const std::optional<std::vector<std::string>>& modes,
                                        std::optional<MatchId> selected) {
  IngestPageState state;
  state.account = account;
  state.progress = history_progress_empty();
  if (filter && *filter != "all") state.filter = filter;
  state.modes = modes;
  ingest_pause_restore(app);
  auto store = app.state<store::AppStore>();
  if (!store || !account.account) return state;
  const AccountId acct = *account.account;
  auto shared = ingest_shared(app);

  const PageInputs in = page_inputs_read(*store, acct);
  IdSet owed;
  std::optional<MatchId> last_copied;
  shared->state.with([&](const IngestState& held) {
    for (auto it = held.owed.lower_bound({acct, 0}); it != held.owed.end() && it->first == acct; ++it)
      owed.insert(it->second);
    if (auto it = held.last_copied.find(acct); it != held.last_copied.end()) last_copied = it->second;
  });

  std::vector<IngestCardStatus> statuses;
  statuses.reserve(in.rows.size());
  for (const auto& row : in.rows) statuses.push_back(ingest_card_status_of(row.match_id, in.backend_ids, in.entries, owed));
  state.session = session_of(in, statuses, owed);
  state.counts = counts_of(statuses);
  state.canon_total = static_cast<std::uint32_t>(in.rows.size());
  const std::vector<std::uint32_t> positions = positions_of(in, canon_of(app, acct));

  auto card_at = [&](std::size_t i) {
    const MatchId id = in.rows[i].match_id;
    return ingest_card_to_json(
        IngestCard{&in.rows[i], statuses[i], entry_of(in.entries, id), positions[i], owed.contains(id)});
  };
  auto card_of = [&](std::optional<MatchId> id) -> Json {
    if (!id) return nullptr;
    for (std::size_t i = 0; i < in.rows.size(); ++i)
      if (in.rows[i].match_id == *id) return card_at(i);
    return nullptr;
  };

  std::vector<std::size_t> filtered;
  for (std::size_t i = 0; i < in.rows.size(); ++i)
    if ((!state.filter || statuses[i] == *state.filter) && ingest_mode_admits(in.rows[i], modes)) filtered.push_back(i);
  state.total = static_cast<std::uint32_t>(filtered.size());
  state.pages = std::max<std::uint32_t>(1, (state.total + kCardsPerPage - 1) / kCardsPerPage);
  state.index = std::clamp<std::uint32_t>(page, 1, state.pages);
  const std::size_t first = std::size_t{state.index - 1} * kCardsPerPage;
  for (std::size_t k = first; k < filtered.size() && k < first + kCardsPerPage; ++k)
    state.cards.push_back(card_at(filtered[k]));

  state.selected = card_of(selected);

  if (filter == "waiting") {
    std::vector<MatchId> waiting;
    for (std::size_t i = 0; i < in.rows.size(); ++i)
      if (statuses[i] == "waiting" && ingest_mode_admits(in.rows[i], modes)) waiting.push_back(in.rows[i].match_id);
    std::optional<MatchId> next;
    if (selected && std::find(waiting.begin(), waiting.end(), *selected) != waiting.end()) next = selected;
    else if (!waiting.empty()) next = waiting.front();
    state.copy_next = IngestCopyNext{card_of(last_copied), card_of(next), state.session.copied,
                                     static_cast<std::uint32_t>(waiting.size()) + state.session.copied};
  }

  state.progress = progress_of(app, *store, acct);
  state.backend = ingest_sync_status_snapshot(app, acct);
  state.backend.running = shared->sync_running.load(std::memory_order_acquire);
  state.rate_limited = ingest_account_paused(*shared, acct);
  return state;
}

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

Json ingest_counts_to_json(const IngestStatusCounts& counts) {
  return Json{{"available", counts.available},
              {"notIngested", counts.not_ingested},
              {"waiting", counts.waiting},
              {"ingesting", counts.ingesting},
              {"unavailable", counts.unavailable}};
}

Json ingest_page_to_json(const IngestPageState& state) {
  Json modes = nullptr;
  if (state.modes) modes = *state.modes;
  return Json{{"index", state.index},
              {"pages", state.pages},
              {"filter", state.filter ? Json(*state.filter) : Json(nullptr)},
              {"modes", std::move(modes)},
              {"total", state.total},
              {"cards", state.cards.empty() ? Json::array() : Json(state.cards)}};
}

void ingest_pages_to_json(Json& out, std::string_view key, const Json& card) {
  out[std::string(key)] = card.is_object() ? card : Json(nullptr);
}

Json ingest_copy_next_to_json(const std::optional<IngestCopyNext>& copy_next) {
  if (!copy_next) return nullptr;
  return Json{{"copied", copy_next->copied},
              {"next", copy_next->next},
              {"index", copy_next->index},
              {"total", copy_next->total}};
}

Json ingest_session_to_json(const IngestSessionCounts& session) {
  return Json{{"copied", session.copied},
              {"awaiting", session.awaiting},
              {"processing", session.processing},
              {"ingested", session.ingested},
              {"failed", session.failed}};
}

Json ingest_page_state_to_json(const IngestPageState& state) {
  Json progress = state.progress.is_object() ? state.progress : history_progress_empty();
  progress["backend"] = ingest_sync_status_to_json(state.backend);
  progress["counts"] = ingest_counts_to_json(state.counts);
  progress["canonTotal"] = state.canon_total;
  progress["gameLimited"] = state.game_limited;
  Json out = Json::object();
  out["account"] = ingest_account_to_json(state.account);
  out["progress"] = std::move(progress);
  out["page"] = ingest_page_to_json(state);
  ingest_pages_to_json(out, "selected", state.selected);
  out["copyNext"] = ingest_copy_next_to_json(state.copy_next);
  out["session"] = ingest_session_to_json(state.session);
  out["rateLimited"] = state.rate_limited;
  return out;
}

}  // namespace qm::ingest
