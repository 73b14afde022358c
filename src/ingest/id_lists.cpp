#include "ingest/id_lists.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "backend/request.h"
#include "matches/match_data_service.h"
#include "store/batched_write.h"
#include "util/decimal.h"
#include "util/json_depth.h"
#include "util/text.h"

namespace qm::ingest {
namespace {

Result<Json> parse_reply(std::string_view body) {
  auto parsed = json_parse_untrusted(body);
  if (!parsed) return Err(fmt::format("bad JSON: {}", parsed.error()));
  return std::move(*parsed);
}

// Rows one batch writes before the connection goes to whoever waits for
// it: a few milliseconds of work.
constexpr std::size_t kRowsPerBatch = 1000;
constexpr std::int64_t kNoCutoff = std::numeric_limits<std::int64_t>::max();

// The statements of one list write; the table names are fixed texts.
//
// The list is written in batches, so that the setting reads of the
// interface and every other user of app.db get in between. The end state
// is the one of clearing the account's old rows and inserting the list in
// one go: a listed id is added, or refreshed when its row is old enough to
// have gone, and only then do the old rows the list lacks go. Until then
// every row there was stays, and a failed batch stops the write where it
// is: what the batches before it stored are ids the list holds.
struct ListTable {
  std::string_view select_page;  // ?1 account, ?2 the last id of the page before, ?3 the page size
  std::string_view upsert;       // ?1 id, ?2 account, ?3 now, ?4 the cut-off time
  std::string_view remove_old;   // ?1 account, ?2 id, ?3 the cut-off time
  bool keeps_young_rows;         // rows younger than the grace period outlive the list
};

constexpr ListTable kBackendTable{
    "SELECT match_id, synced_at FROM ingest_backend_ids WHERE account_id = ?1 AND match_id > ?2 ORDER BY match_id "
    "LIMIT ?3",
    "INSERT INTO ingest_backend_ids (match_id, account_id, synced_at) VALUES (?1, ?2, ?3)\n"
    "ON CONFLICT(account_id, match_id) DO UPDATE SET synced_at = excluded.synced_at WHERE synced_at <= ?4",
    "DELETE FROM ingest_backend_ids WHERE account_id = ?1 AND match_id = ?2 AND synced_at <= ?3", true};
constexpr ListTable kCommunityTable{
    "SELECT match_id, synced_at FROM ingest_community_ids WHERE account_id = ?1 AND match_id > ?2 ORDER BY match_id "
    "LIMIT ?3",
    "INSERT INTO ingest_community_ids (match_id, account_id, synced_at) VALUES (?1, ?2, ?3)\n"
    "ON CONFLICT(account_id, match_id) DO UPDATE SET synced_at = excluded.synced_at WHERE synced_at <= ?4",
    "DELETE FROM ingest_community_ids WHERE account_id = ?1 AND match_id = ?2 AND synced_at <= ?3", false};

struct StoredRow {
  std::string id;
  std::int64_t synced_at = 0;
};

using IdTexts = std::unordered_set<std::string>;

// One page of the account's rows after `after`, in id order.
Result<std::vector<StoredRow>> rows_page(store::Connection& db, const ListTable& table, const std::string& acct,
                                         const std::string& after) {
  std::vector<StoredRow> page;
  const store::Params params{acct, after, static_cast<std::int64_t>(kRowsPerBatch)};
  TRY(db.query_each(table.select_page, params, [&](const store::Row& row) {
    const std::string* text = row[0].text();
    if (!text) return false;  // ids are texts; anything else ends the walk
    page.push_back({*text, row[1].integer().value_or(0)});
    return true;
  }));
  return page;
}

// The account's stored ids, a page at a time; a failed read gives none.
std::optional<IdTexts> existing_ids(store::BatchedWrite& write, const ListTable& table, const std::string& acct) {
  IdTexts existing;
  for (std::string after;;) {
    auto page = write.held([&](store::Connection& db) { return rows_page(db, table, acct, after); });
    if (!page) return std::nullopt;
    for (StoredRow& row : *page) existing.insert(std::move(row.id));
    if (page->size() < kRowsPerBatch) return existing;
    after = page->back().id;
  }
}

// `step` for each of `items`, kRowsPerBatch of them a batch; false once a
// batch failed (the later ones are not tried).
template <typename T, typename Step>
bool in_batches(store::BatchedWrite& write, const std::vector<T>& items, Step step) {
  for (std::size_t at = 0; at < items.size(); at += kRowsPerBatch) {
    const std::size_t end = std::min(items.size(), at + kRowsPerBatch);
    const bool written = write.batch([&](store::Connection& db) {
      for (std::size_t i = at; i < end; ++i)
        if (!step(db, items[i])) return false;
      return true;
    });
    if (!written) return false;
  }
  return true;
}

// The rows the list lacks that are at or before the cut-off go: the ones
// read before the write by their ids, or, when that read failed, whichever
// a walk over all the account's rows finds.
bool unlisted_rows_remove(store::BatchedWrite& write, const ListTable& table, const std::optional<IdTexts>& existing,
                          const IdTexts& listed, const std::string& acct, std::int64_t cutoff) {
  auto remove = [&](store::Connection& db, const std::string& id) {
    return db.exec(table.remove_old, {acct, id, cutoff}).has_value();
  };
  if (existing) {
    std::vector<std::string> unlisted;
    for (const std::string& id : *existing)
      if (!listed.contains(id)) unlisted.push_back(id);
    return in_batches(write, unlisted, remove);
  }
  for (std::string after;;) {
    std::size_t seen = 0;
    const bool removed = write.batch([&](store::Connection& db) {
      auto page = rows_page(db, table, acct, after);
      if (!page) return false;
      seen = page->size();
      for (const StoredRow& row : *page)
        if (row.synced_at <= cutoff && !listed.contains(row.id) && !remove(db, row.id)) return false;
      if (!page->empty()) after = page->back().id;
      return true;
    });
    if (!removed) return false;
    if (seen < kRowsPerBatch) return true;
  }
}

std::uint32_t list_store(store::AppStore& store, const ListTable& table, AccountId account,
                         const std::vector<MatchId>& ids, std::int64_t now_ms) {
  const std::string acct = std::to_string(account);
  const std::int64_t cutoff = table.keeps_young_rows ? now_ms - kBackendRowGraceMs : kNoCutoff;
  store::BatchedWrite write(store);
  const std::optional<IdTexts> existing = existing_ids(write, table, acct);
  std::vector<std::string> texts;
  texts.reserve(ids.size());
  std::uint32_t added = 0;
  for (MatchId id : ids) {
    texts.push_back(std::to_string(id));
    added += !(existing && existing->contains(texts.back()));
  }
  const bool prepared =
      write.held([&](store::Connection& db) { return db.parameter_count(table.upsert).has_value(); });
  if (!prepared) return 0;
  store::Params row{store::Value(), store::Value(acct), store::Value(now_ms), store::Value(cutoff)};
  const bool stored = in_batches(write, texts, [&](store::Connection& db, const std::string& text) {
    row[0] = store::Value(text);
    // One row's failure leaves the others, unless it ended the batch's
    // transaction: the rows after it would each be stored on their own.
    return db.exec(table.upsert, row) || db.in_transaction();
  });
  if (!stored) return 0;
  const IdTexts listed(texts.begin(), texts.end());
  if (!unlisted_rows_remove(write, table, existing, listed, acct, cutoff)) return 0;
  return added;
}

}  // namespace

std::optional<MatchId> reply_match_id(const Json& value) {
  std::optional<MatchId> id;
  if (value.is_number_unsigned()) id = value.get<std::uint64_t>();
  else if (value.is_number_integer() && value.get<std::int64_t>() > 0) id = value.get<std::int64_t>();
  else if (value.is_string()) id = parse_unsigned_decimal(value.get_ref<const std::string&>());
  if (id == 0u) return std::nullopt;
  return id;
}

Result<BackendIdPage> backend_id_page_read(std::string_view body) {
  Json reply = TRY(parse_reply(body));
  const Json* list = reply.is_object() ? json_member(reply, "matchIds") : nullptr;
  if (list == nullptr || !list->is_array()) return Err("missing matchIds");
  BackendIdPage page;
  page.ids.reserve(list->size());
  for (const Json& element : *list)
    if (auto id = reply_match_id(element)) page.ids.push_back(*id);
  page.truncated = json_bool(reply, "truncated").value_or(false);
  return page;
}

Result<std::vector<MatchId>> backend_ids_fetch(AccountId account) {
  std::vector<MatchId> collected;
  std::optional<MatchId> cursor;
  for (int request = 0; request < kBackendMaxPages; ++request) {
    std::string path = fmt::format("/rarivuzaz/match-ids/{}?limit={}", account, kBackendPageLimit);
    if (cursor) path += fmt::format("&beforeMatchId={}", *cursor);
    std::string body = TRY(backend::backend_request("GET", path, std::nullopt, true));
    BackendIdPage page = TRY(backend_id_page_read(body));
    if (page.ids.empty()) break;
    const MatchId smallest = *std::min_element(page.ids.begin(), page.ids.end());
    collected.insert(collected.end(), page.ids.begin(), page.ids.end());
    const bool moved_down = !cursor || smallest < *cursor;
    if (!page.truncated || !moved_down) break;
    cursor = smallest;
  }
  return collected;
}

Result<std::vector<MatchId>> public_id_list_read(std::string_view body) {
  Json reply = TRY(parse_reply(body));
  if (!reply.is_array()) return Err("not a list");
  std::vector<MatchId> ids;
  for (const Json& element : reply) {
    if (!element.is_object()) continue;
    if (const Json* id = json_member(element, "match_id"))
      if (auto parsed = reply_match_id(*id)) ids.push_back(*parsed);
  }
  return ids;
}

Result<std::vector<MatchId>> public_ids_fetch(AccountId account) {
  const std::string url = matches::match_data_url(
      fmt::format("/v1/matches/metadata?account_ids={}&include_info=true&limit={}", account, kPublicListLimit));
  std::string body = TRY(backend::backend_request("GET", url, std::nullopt, false));
  return public_id_list_read(body);
}

void sort_ids_descending(std::vector<MatchId>& ids) {
  std::sort(ids.begin(), ids.end(), std::greater<>());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

std::string sync_error_user_text(std::string_view error) {
  if (starts_with(error, "HTTP 401") || starts_with(error, "HTTP 403"))
    return "Quillmarsh rejected the request. Sign in again and retry.";
  if (starts_with(error, "HTTP 404")) return "Quillmarsh does not support this check yet. Try again after the next update.";
  if (starts_with(error, "HTTP 5")) return "Quillmarsh is having trouble right now. Try again in a minute.";
  if (starts_with(error, "HTTP")) return "Quillmarsh returned an unexpected response. Try again.";
  return "Could not reach Quillmarsh. Check your connection and try again.";
}

std::uint32_t backend_ids_store(store::AppStore& store, AccountId account, const std::vector<MatchId>& ids,
                                std::int64_t now_ms) {
  return list_store(store, kBackendTable, account, ids, now_ms);
}

std::uint32_t community_ids_store(store::AppStore& store, AccountId account, const std::vector<MatchId>& ids,
                                  std::int64_t now_ms) {
  return list_store(store, kCommunityTable, account, ids, now_ms);
}

}  // namespace qm::ingest
