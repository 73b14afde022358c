/*
 * Translates the game reader's scan outcome into the result the worker takes. The kind is mapped
 * first, and entries are moved over only for a found list, so other results carry no friends. The
 * worker gets this as a callable.
 */
#include "friends/scan_result.h"

#include "reader/friends/friends_status.h"

namespace qm::friends {
namespace {

FriendEntry entry_of(reader::FriendScanEntry scanned) {
  return FriendEntry{
      .account_id = scanned.account_id,
      .steam_id = std::move(scanned.steam_id),
      .persona_name = std::move(scanned.persona_name),
      .kind = std::move(scanned.kind),
      .hero_name = std::move(scanned.hero_name),
      .minutes = scanned.minutes,
      .raw_status = std::move(scanned.raw_status),
  };
}

FriendsScanResult::Kind kind_of(reader::FriendsScanOutcome::Kind kind) {
  using From = reader::FriendsScanOutcome::Kind;
  using To = FriendsScanResult::Kind;
  switch (kind) {
    case From::Found: return To::Found;
    case From::NotFound: return To::NotFound;
    // Neither AnchorMiss nor Busy reaches the worker as a counted scan, so they add no failed
    // sweep and leave the scan time alone.
    case From::AnchorMiss: return To::NoSweep;
    case From::Busy: return To::Skipped;
  }
  // A value without a case above becomes Skipped, which changes no worker state.
  return To::Skipped;
}

}  // namespace

FriendsScanResult friends_status_scan(reader::ScanMemory& scans, std::uint32_t pid, std::uint32_t account_id,
                                      bool full_sweep) {
  reader::FriendsScanOutcome outcome = reader::friends_status_scan(scans, pid, account_id, full_sweep);
  FriendsScanResult result{.kind = kind_of(outcome.kind), .friends = {}};
  if (result.kind != FriendsScanResult::Kind::Found) return result;
  result.friends.reserve(outcome.entries.size());
  for (reader::FriendScanEntry& scanned : outcome.entries) result.friends.push_back(entry_of(std::move(scanned)));
  return result;
}

FriendsScan friends_scan_now(reader::ScanMemoryNow scans_now) {
  return [scans_now = std::move(scans_now)](std::uint32_t pid, std::uint32_t account_id, bool full_sweep) {
    // The memory is looked up on each call, not when the callable is built, so a callable made
    // once follows the game from attach to attach.
    return friends::friends_status_scan(*reader::scan_memory_or_unattached(scans_now), pid, account_id, full_sweep);
  };
}

}  // namespace qm::friends
