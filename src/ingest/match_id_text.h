#pragma once
// Match ids reach the ingest commands as decimal text: an optional "+",
// then digits only, within 64 bits.
#include <optional>
#include <string_view>

#include "ingest/ingest_shared.h"
#include "util/result.h"

namespace qm::ingest {

// The id, or "invalid match_id: " and the text exactly as received.
Result<MatchId> match_id_from_text(std::string_view text);

// A page's selection: a valid id other than 0, else nothing (never an error).
std::optional<MatchId> selected_match_id(std::optional<std::string_view> text);

}  // namespace qm::ingest
