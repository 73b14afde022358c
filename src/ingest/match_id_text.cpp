/*
 * Turns the decimal text of a match id into a number, as an error or as nothing when it does not
 * parse.
 */
#include "ingest/match_id_text.h"

#include <string>

#include "util/decimal.h"

namespace qm::ingest {

Result<MatchId> match_id_from_text(std::string_view text) {
  if (auto id = parse_unsigned_decimal(text)) return *id;
  return Err("invalid match_id: " + std::string(text));
}

std::optional<MatchId> selected_match_id(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  auto id = parse_unsigned_decimal(*text);
  // Zero parses, but counts as no selection.
  if (!id || *id == 0) return std::nullopt;
  return id;
}

}  // namespace qm::ingest
