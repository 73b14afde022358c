/*
 * Turns the raw elements of the game's reply cache into checked salts entries. Elements are read
 * up to the count limit, filtered one by one, and then judged as a whole. The result has two kinds
 * of nothing: an empty list means no usable entry, while nullopt means the address itself is
 * wrong.
 */
#include "poller/salts_cache_poll.h"

#include <unordered_map>

#include "diag/log.h"

namespace qm::poller {
namespace {

constexpr std::string_view kPostmatchTarget = QM_TARGET("reader::postmatch");

// Both id limits are inclusive: 1,000,000 is kept and 999,999 is not. A zero replay salt does not
// exclude an entry.
bool kept(const SaltsCacheEntry& entry) {
  return entry.match_id >= kSaltsCacheMatchIdMin && entry.match_id <= kSaltsCacheMatchIdMax &&
         entry.salts.present == 1 && entry.salts.cluster != 0 && entry.salts.metadata_salt != 0;
}

// The map remembers the first match seen for each salt, so a repeat of the same match and salt
// passes and only a different match id counts as a clash.
bool salt_under_two_matches(const std::vector<SaltsCacheEntry>& entries) {
  std::unordered_map<std::uint32_t, std::uint64_t> match_of_salt;
  for (const SaltsCacheEntry& entry : entries) {
    auto [at, fresh] = match_of_salt.try_emplace(entry.salts.metadata_salt, entry.match_id);
    if (!fresh && at->second != entry.match_id) return true;
  }
  return false;
}

}  // namespace

std::optional<std::vector<SaltsCacheEntry>> salts_cache_poll(reader::ScanMemory& scans, std::uint32_t pid,
                                                             std::uint64_t client_base, std::uint64_t anchor) {
  std::vector<SaltsCacheEntry> entries;
  for (const reader::SaltsCacheElement& element :
       reader::salts_cache_elements_read(scans, pid, client_base, anchor, kSaltsCacheCountMax)) {
    const reader::SaltsRecord& reply = element.reply;
    const SaltsCacheEntry entry{element.match_id,
                                matches::MatchSalts{reply.cluster, reply.metadata_salt, reply.replay_salt, reply.result,
                                                    reply.valid_through, reply.processing_through}};
    if (kept(entry)) entries.push_back(entry);
  }
  // Only kept entries are compared, so zero salts in unused elements cannot cause a false clash.
  if (salt_under_two_matches(entries)) {
    log::warn(kPostmatchTarget,
              "salts cache poll: duplicate metadata_salt across distinct match ids — bogus header @ {:#x}, "
              "discarding {} entries + re-locating",
              anchor, entries.size());
    return std::nullopt;
  }
  return entries;
}

}  // namespace qm::poller
