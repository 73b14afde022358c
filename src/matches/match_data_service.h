#pragma once
// The public match-data service: an outside, unauthenticated service that
// publishes the game's match data. Salts submissions, uploads and every
// read of match data go to one base URL, so it follows the environment and
// is no setting the interface could move.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace qm::matches {

inline constexpr std::string_view kMatchDataBaseVariable = "QUILLMARSH_MATCH_DATA_BASE";

// QUILLMARSH_MATCH_DATA_BASE without trailing slashes, read once per
// process; https on the build's match-data host when unset or empty.
const std::string& match_data_base_url();
// The same rule for a given variable value (nothing: unset).
std::string match_data_base_from(std::optional<std::string_view> variable);

// The base URL followed by `path` (which starts with "/").
std::string match_data_url(std::string_view path);

// The match's metadata document ({"match_info": ...}) from the service, in
// the current form whichever form the service wrote; nothing when the
// request fails, the reply is empty or is no JSON object holding
// `match_info`. Logs nothing.
std::optional<Json> public_match_metadata_fetch(std::uint64_t match_id);

}  // namespace qm::matches
