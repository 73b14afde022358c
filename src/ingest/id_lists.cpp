#include "ingest/id_lists.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "backend/request.h"
#include "matches/match_data_service.h"
#include "util/decimal.h"
#include "util/json_depth.h"
#include "util/text.h"

namespace qm::ingest {
namespace {

constexpr std::string_view kBackendInsert =
    "INSERT INTO ingest_backend_ids (match_id, account_id, synced_at) VALUES (?1, ?2, ?3)\n"
    "ON CONFLICT(account_id, match_id) DO NOTHING";
constexpr std::string_view kCommunityInsert =
    "INSERT INTO ingest_community_ids (match_id, account_id, synced_at) VALUES (?1, ?2, ?3)\n"
    "ON CONFLICT(account_id, match_id) DO NOTHING";

Result<Json> parse_reply(std::string_view body) {
  auto parsed = json_parse_untrusted(body);
  if (!parsed) return Err(fmt::format("bad JSON: {}", parsed.error()));
  return std::move(*parsed);
}

// The statements of one list write; the table names are fixed texts.
struct ListTable {
  std::string_view select_existing;
  std::string_view remove;  // ?1 account, ?2 the cut-off time (may be unused)
  std::string_view insert;
  bool remove_takes_cutoff;
};

constexpr ListTable kBackendTable{"SELECT match_id FROM ingest_backend_ids WHERE account_id = ?1",
                                  "DELETE FROM ingest_backend_ids WHERE account_id = ?1 AND synced_at <= ?2",
                                  kBackendInsert, true};
constexpr ListTable kCommunityTable{"SELECT match_id FROM ingest_community_ids WHERE account_id = ?1",
                                    "DELETE FROM ingest_community_ids WHERE account_id = ?1", kCommunityInsert,
                                    false};

std::uint32_t list_store(store::AppStore& store, const ListTable& table, AccountId account,
                         const std::vector<MatchId>& ids, std::int64_t now_ms) {
  const std::string acct = std::to_string(account);
  return store.with_connection([&](store::Connection& db) -> std::uint32_t {
    if (!db.exec("BEGIN DEFERRED")) return 0;
    auto abandon = [&db] {
      (void)db.exec("ROLLBACK");
      return 0u;
    };
    std::unordered_set<std::string> existing;
    (void)db.query_each(table.select_existing, {acct}, [&](const store::Row& row) {
      if (const std::string* text = row[0].text()) existing.insert(*text);
      return true;
    });
    std::vector<std::string> texts;
    texts.reserve(ids.size());
    std::uint32_t added = 0;
    for (MatchId id : ids) {
      texts.push_back(std::to_string(id));
      added += !existing.contains(texts.back());
    }
    if (table.remove_takes_cutoff) (void)db.exec(table.remove, {acct, now_ms - kBackendRowGraceMs});
    else (void)db.exec(table.remove, {acct});
    if (!db.parameter_count(table.insert)) return abandon();
    store::Params params{store::Value(), store::Value(acct), store::Value(now_ms)};
    for (std::string& text : texts) {
      params[0] = store::Value(std::move(text));
      (void)db.exec(table.insert, params);  // one row's failure leaves the others
    }
    if (!db.exec("COMMIT")) return abandon();
    return added;
  });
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
