#pragma once
// Which Steam account the match-ingestion page works on.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reader/reader.h"
#include "store/app_store.h"
#include "util/record_codec.h"

namespace qm::ingest {

struct IngestAccount {
  std::optional<std::uint32_t> account;
  std::string account_id;       // decimal; empty without an account
  std::string source = "none";  // "live", "signed_in" or "none"
  // The running game's account differs from a valid signed-in one.
  bool mismatch = false;
};

// The local player of the running game, else the signed-in account.
// Takes the GameReader lock, which an attach holds for seconds: callers
// run on the blocking pool, never on the main thread.
IngestAccount ingest_resolve_account(store::AppStore* store, reader::GameReader& reader);

// The account of a live roster's Steam id text: trimmed, an optional "+",
// decimal; a 64-bit Steam id loses its base. Nothing unless 1..2^32-1.
std::optional<std::uint32_t> ingest_live_account(std::string_view steam_id);

// The signed-in account when 1..2^32-1; nothing without a store.
std::optional<std::uint32_t> ingest_signed_in_account(store::AppStore* store);

// The Steam client's account (ActiveUser of its registry file), else the
// signed-in account: the account that page opens and explicit syncs use.
std::optional<std::uint32_t> ingest_client_account(store::AppStore* store);

// {accountId, source, mismatch}.
const record::Codec& codec_for(record::Tag<IngestAccount>);

}  // namespace qm::ingest
