#pragma once
// Once after every successful live read, on the poller thread: follows the
// running match, starts and ends its continuous recording, sends the one
// health check, samples the local player, records the local player's events
// on the match timeline, arms highlight windows and hands every window that
// closed to a save thread. It never waits on the engine and never calls out
// while it holds the state lock.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "capture/triggers/auto_capture_state.h"
#include "reader/live/live_event.h"
#include "reader/roster/live_snapshot.h"

namespace qm::capture {

// The local player's slot: the player marked local, else (not while
// spectating) the one whose Steam id is the signed-in account.
std::optional<std::int32_t> local_slot_find(const reader::LiveSnapshot& snapshot,
                                            std::optional<std::uint64_t> account_id);

// Milliseconds on the recording clock, truncated, saturating; 0 for NaN.
std::int64_t recording_offset_ms(double seconds);

// Does nothing without an auto-capture state or while it has no settings
// store.
void auto_capture_tick(const std::shared_ptr<AutoCapture>& capture, const reader::LiveSnapshot& snapshot,
                       std::span<const reader::LiveEvent> events);

}  // namespace qm::capture
