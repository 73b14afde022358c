#include "reader/live/roster_changes.h"

#include <algorithm>
#include <memory>

namespace qm::reader {

namespace {
bool same_document(const LiveSnapshot& a, const LiveSnapshot& b) {
  return a.attached == b.attached && a.in_match == b.in_match && a.note == b.note && a.spectating == b.spectating &&
         a.match_state == b.match_state && a.players == b.players;
}
}  // namespace

void roster_players_sort(std::span<LivePlayer> players) {
  auto before = [](const LivePlayer& a, const LivePlayer& b) {
    if (a.team != b.team) return a.team < b.team;
    return a.slot < b.slot;
  };
  // The game lists its controllers in much the same order tick after
  // tick: a sorted roster costs a look instead of a buffer and the moves.
  if (!std::ranges::is_sorted(players, before)) std::ranges::stable_sort(players, before);
}

bool roster_snapshot_keep(ReaderCore& reader, std::shared_ptr<const LiveSnapshot> snapshot) {
  if (!reader.attachment) return true;
  std::shared_ptr<const LiveSnapshot>& kept = reader.attachment->last_snapshot;
  const bool changed = !kept || !same_document(*kept, *snapshot);
  kept = std::move(snapshot);
  return changed;
}

bool roster_snapshot_changed(ReaderCore& reader, const LiveSnapshot& snapshot) {
  if (!reader.attachment) return true;
  return roster_snapshot_keep(reader, std::make_shared<const LiveSnapshot>(snapshot));
}

}  // namespace qm::reader
