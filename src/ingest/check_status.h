#pragma once
// The progress of one ingest check, as the `ingest_check` event and the
// check commands show it.
#include <cstdint>
#include <string>

#include "util/record_codec.h"

namespace qm::ingest {

struct IngestCheckStatus {
  std::string account_id;  // decimal; empty before the first check
  bool running = false;
  bool cancelled = false;
  std::uint32_t total = 0;
  std::uint32_t done = 0;
  std::uint32_t found = 0;
  std::uint32_t ingested = 0;
  std::uint32_t needs_action = 0;
  std::uint32_t failed = 0;
  std::int64_t started_at = 0;   // ms since 1970; 0 until the thread began
  std::int64_t finished_at = 0;  // ms since 1970; 0 while it runs
  friend bool operator==(const IngestCheckStatus&, const IngestCheckStatus&) = default;
};

// The eleven keys in this order: accountId, running, cancelled, total, done,
// found, ingested, needsAction, failed, startedAt, finishedAt.
const record::Codec& codec_for(record::Tag<IngestCheckStatus>);

}  // namespace qm::ingest
