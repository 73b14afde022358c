#pragma once
// Small changes of a stored record that several callers share. None of
// them sends an event: the caller that tells the interface does so itself,
// after the change.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/app_store.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::matches {

// A salt, cluster id or salt time still to be learnt: missing, null, "",
// "0" or the integer 0. Anything else (0.0 included) is known and kept.
bool salt_value_blank(const Json* value);

// Sets `status` and keeps `isIngested` true exactly for "available". False
// when there is no record or the store refuses it (a value that is no
// object is handed to the store as it is).
Result<bool> match_record_set_status(store::AppStore& store, std::string_view match_id, std::string_view status);

// Fills `clusterId` and then `metadataSalt` where the record's value is
// blank. False without reading anything when both are absent, and when
// nothing was filled.
Result<bool> match_record_set_salts(store::AppStore& store, std::string_view match_id,
                                    const std::optional<std::string>& cluster_id,
                                    const std::optional<std::string>& metadata_salt);

struct SaltsUpdate {
  std::optional<std::string> cluster_id;
  std::optional<std::string> metadata_salt;
  std::optional<std::string> replay_salt;
  std::optional<std::int64_t> valid_through;       // seconds since 1970
  std::optional<std::int64_t> processing_through;  // seconds since 1970
};

// Fills each given value whose key is blank in the record, so a known salt
// is never overwritten. False when there is no record or nothing changed.
Result<bool> match_record_merge_salts(store::AppStore& store, std::string_view match_id, const SaltsUpdate& salts);

}  // namespace qm::matches
