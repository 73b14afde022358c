#include "matches/recency.h"

#include <string>

#include "store/history_queries.h"

namespace qm::matches {

Result<std::vector<Json>> match_history_select_recent(store::AppStore& store, std::int64_t limit) {
  static const std::string statement =
      std::string("SELECT data FROM match_history ") + std::string(kRecencyOrder) + " LIMIT ?1";
  return store::store_query_json_rows(store, statement, {limit});
}

}  // namespace qm::matches
