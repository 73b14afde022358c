/*
 * Works out which Steam account to use, drawing on the running game's roster, the store and the
 * Steam client. Ids from the roster and the store pass the same range check before use. Resolving
 * prefers the roster's local player over the signed-in account and notes when the two differ; the
 * client lookup is a separate path that never touches the reader.
 */
#include "ingest/account.h"

#include <limits>

#include "platform/steam_registry.h"
#include "reader/live/roster_kept.h"
#include "reader/reader.h"
#include "reader/roster/live_snapshot.h"
#include "store/app_store.h"
#include "util/decimal.h"
#include "util/record_table.h"
#include "util/steam_id.h"
#include "util/text.h"

namespace qm::ingest {
namespace {

// The range is checked before the cast, so a value above 4294967295 is refused instead of being
// cut down to some other account.
std::optional<std::uint32_t> in_account_range(std::optional<std::uint64_t> value) {
  if (!value || *value == 0 || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// The Steam id of the roster's local player, copied under the reader's lock.
std::optional<std::string> local_player_steam_id(reader::GameReader& reader) {
  const reader::LiveSnapshot roster = reader::roster_kept_or_read(reader);
  for (const auto& player : roster.players)
    if (player.is_local) return player.steam_id;
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> ingest_live_account(std::string_view steam_id) {
  auto value = parse_unsigned_decimal(trim_unicode_white_space(steam_id));
  if (!value) return std::nullopt;
  // An id of base + 5 becomes 5, and a plain 12345 stays as it is. The base itself is not reduced
  // and then fails the range check.
  if (*value > kSteamId64Base) *value -= kSteamId64Base;
  return in_account_range(value);
}

std::optional<std::uint32_t> ingest_signed_in_account(store::AppStore* store) {
  if (!store) return std::nullopt;
  return in_account_range(store::current_steam_account_id(*store));
}

std::optional<std::uint32_t> ingest_client_account(store::AppStore* store) {
  if (auto client = platform::steam_active_user()) return client;
  return ingest_signed_in_account(store);
}

IngestAccount ingest_resolve_account(store::AppStore* store, reader::GameReader& reader) {
  std::optional<std::uint32_t> live;
  // A missing local player and an id that does not parse both leave this empty, so the signed-in
  // account is used.
  if (auto steam_id = local_player_steam_id(reader)) live = ingest_live_account(*steam_id);
  const auto signed_in = ingest_signed_in_account(store);

  IngestAccount out;
  if (live) {
    out.account = live;
    out.source = "live";
    // Needs both accounts: live 5 with signed-in 7 gives account 5 and a mismatch, while live 5
    // alone gives none.
    out.mismatch = signed_in && *signed_in != *live;
  } else if (signed_in) {
    out.account = signed_in;
    out.source = "signed_in";
  }
  if (out.account) out.account_id = std::to_string(*out.account);
  return out;
}

// The numeric account is not part of the record; readers get its decimal text.
const record::Codec& codec_for(record::Tag<IngestAccount>) {
  static const record::RecordCodec codec("IngestAccount", {
                                                              record::required<&IngestAccount::account_id>("accountId"),
                                                              record::required<&IngestAccount::source>("source"),
                                                              record::required<&IngestAccount::mismatch>("mismatch"),
                                                          });
  return codec;
}

}  // namespace qm::ingest
