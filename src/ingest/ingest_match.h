#pragma once
// The ingest of one tracked match, as the ingestion page's button and the
// retry run it: the status reply of `ingest_match`, or a rejection text.
#include <string_view>

#include "handle/app_handle.h"
#include "reader/core/game_reader.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::ingest {

// Blocking; run it on the blocking pool. Takes the reader lock only to copy
// what the ingest needs.
Result<Json> ingest_match_run(const shell::AppHandle& app, reader::GameReader& reader, std::string_view match_id_text);

}  // namespace qm::ingest
