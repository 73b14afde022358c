#pragma once
// What one successful tick shows the interface and the log: the read-call
// count of the tick, the reader's notes, the live document and its events,
// the hideout party and the live roster (each logged once per change), and
// the walk census at the end of the pass.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "poller/loop_state.h"
#include "poller/reader_seam.h"
#include "shell_interface/event_sender.h"
#include "shell_interface/text_sender.h"
#include "reader/live/live_event.h"
#include "reader/live/live_tick.h"
#include "reader/roster/live_snapshot.h"
#include "util/event.h"
#include "util/record_codec.h"

namespace qm::poller {

// The live document and the walk census are written by their column
// tables (reader/livedoc), straight to the text that is sent; their records
// declare what the interface reads.
inline constexpr Event<reader::LiveSnapshot> kLiveEvent{"live"};
inline constexpr Event<reader::LiveCensus> kWalkReportEvent{"walk_report"};
inline constexpr Event<reader::LiveEvent> kLiveEventEvent{"live_event"};

// Whether a match mode names no real match (the hideout while the phase
// runs): empty, "invalid" or "none" once lower-cased, not trimmed.
bool match_mode_unset(std::string_view match_mode);

// The reader's read-call count before the tick, taken only when DEBUG lines
// are admitted at all; none otherwise.
std::optional<std::uint64_t> tick_reads_before(PollerReader& reader);

// DEBUG "tick read syscalls" when a count was taken before the tick, then
// the tick's notes as "event: {}" (game-state notes at INFO, modifier notes
// at DEBUG).
void tick_diagnostics(const reader::LiveTick& tick, std::optional<std::uint64_t> reads_before, PollerReader& reader);

// The hideout party line (in progress with no real match mode) and the live
// roster line, each only when its text changed.
void roster_logs(RosterLogMemory& memory, const reader::LiveSnapshot& snapshot);

// `live` with the tick's document; `live_event` per event, in order; and
// `walk_report` with the tick's census. A document is written once, and the
// sender gets that text; a payload that cannot be written is dropped.
void live_document_emit(const shell::TextSender& live, const reader::LiveSnapshot& snapshot);
void live_events_emit(const shell::EventSender<reader::LiveEvent>& live_event, const reader::LiveTick& tick);
void walk_report_emit(const shell::TextSender& walk_report, const reader::LiveCensus& census);

}  // namespace qm::poller
