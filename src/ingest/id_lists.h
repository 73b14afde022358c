#pragma once
// The two id lists of an account: the matches the product backend holds
// in full, and the matches the public match-data service has metadata for.
// Reading their replies and storing them in app.db.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ingest/ingest_shared.h"
#include "store/app_store.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::ingest {

// How logs name the public match-data service.
inline constexpr std::string_view kPublicServiceName = "public match-data service";

inline constexpr std::size_t kBackendPageLimit = 5000;
inline constexpr int kBackendMaxPages = 20;
inline constexpr std::size_t kPublicListLimit = 10000;
// Backend rows younger than this survive a list that lacks them: the match
// tracker may just have marked the match available.
inline constexpr std::int64_t kBackendRowGraceMs = 600'000;

// A match id in a reply: a positive JSON integer, or a text of decimal
// digits with an optional "+" that is not 0. Everything else is skipped.
std::optional<MatchId> reply_match_id(const Json& value);

struct BackendIdPage {
  std::vector<MatchId> ids;
  bool truncated = false;
};

// One page of "/rarivuzaz/match-ids/{account}": "bad JSON: ..." or
// "missing matchIds" when the body is not an object with a `matchIds` array.
Result<BackendIdPage> backend_id_page_read(std::string_view body);

// The whole backend list of the account, page by page (at most 20), in the
// order received; the error text of the first failed page as it came.
Result<std::vector<MatchId>> backend_ids_fetch(AccountId account);

// The public list of the account: "bad JSON: ...", "not a list", or the
// request's error.
Result<std::vector<MatchId>> public_ids_fetch(AccountId account);
Result<std::vector<MatchId>> public_id_list_read(std::string_view body);

// Largest first, without repeats.
void sort_ids_descending(std::vector<MatchId>& ids);

// The user's text for a failed backend fetch.
std::string sync_error_user_text(std::string_view error);

// Writes the backend list of the account in one transaction held on the
// store's connection: rows older than the grace period that the list lacks
// go, listed rows are added. Returns how many listed ids were new; 0 when
// any step of the transaction failed (and nothing was written).
std::uint32_t backend_ids_store(store::AppStore& store, AccountId account, const std::vector<MatchId>& ids,
                                std::int64_t now_ms);

// The same for the public list, which replaces the account's rows whole.
std::uint32_t community_ids_store(store::AppStore& store, AccountId account, const std::vector<MatchId>& ids,
                                  std::int64_t now_ms);

}  // namespace qm::ingest
