#pragma once
// A manual retry of one match's ingest from the ingestion page. A match the
// tracker retired as `unavailable` is turned back to `played` first, so the
// tracker and the page treat it as live again; then the same ingest as the
// page's ingest button runs.
#include <functional>
#include <string_view>

#include "reader/reader.h"
#include "shell_interface/app_handle.h"
#include "ingest/ingest_match.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::ingest {

inline constexpr std::string_view kNotTrackedText = "That match is not tracked yet.";

// The ingest the retry hands over to.
using IngestMatchRunner =
    std::function<Result<IngestMatchReply>(const shell::AppHandle& app, reader::GameReader& reader, std::string_view match_id_text)>;

// Blocking: run it on the pool. The id must be plain unsigned decimal
// ("invalid match_id: {}" else); the record is looked up by the text as
// given, as a bound parameter.
Result<IngestMatchReply> ingest_retry(const shell::AppHandle& app, reader::GameReader& reader, std::string_view match_id_text,
                          const IngestMatchRunner& run);
Result<IngestMatchReply> ingest_retry(const shell::AppHandle& app, reader::GameReader& reader, std::string_view match_id_text);

}  // namespace qm::ingest
