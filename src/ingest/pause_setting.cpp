/*
 * Converts between the map of paused accounts and the one JSON text stored for them. Writing and
 * reading share the PauseRecord codec and apply the same test for records that carry information,
 * so an idle record is dropped in either direction.
 */
#include "ingest/pause_setting.h"

#include <limits>
#include <unordered_map>

#include "util/decimal.h"
#include "util/record_table.h"

namespace qm::ingest {
namespace {

bool worth_keeping(const PauseRecord& record) { return record.paused || !record.drain.empty(); }

}  // namespace

const record::Codec& codec_for(record::Tag<PauseRecord>) {
  static const record::RecordCodec codec("PauseRecord",
                                         {
                                             record::defaulted<&PauseRecord::paused>("paused"),
                                             record::defaulted<&PauseRecord::drain>("drain"),
                                         },
                                         {.positional = false});
  return codec;
}

std::string pause_setting_text(const std::map<AccountId, PauseRecord>& pauses) {
  std::string out = "{";
  for (const auto& [account, record] : pauses) {
    if (!worth_keeping(record)) continue;
    // The opening brace is the one character present before the first kept record, so the size,
    // unlike a loop index, is not misled by skipped records.
    if (out.size() > 1) out += ',';
    out += '"' + std::to_string(account) + "\":";
    record::write(out, record);
  }
  return out + '}';
}

std::map<AccountId, PauseRecord> pause_setting_read(std::string_view text) {
  auto entries = record::read<std::unordered_map<std::string, PauseRecord>>(record::JsonText{text});
  std::map<AccountId, PauseRecord> pauses;
  if (!entries) return pauses;
  for (auto& [key, record] : *entries) {
    auto account = parse_unsigned_decimal(key);
    // The bound is tested before the cast, which would otherwise turn 4294967296 into account 0.
    if (!account || *account > std::numeric_limits<AccountId>::max()) continue;
    if (!worth_keeping(record)) continue;
    pauses[static_cast<AccountId>(*account)] = std::move(record);
  }
  return pauses;
}

}  // namespace qm::ingest
