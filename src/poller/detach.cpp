/*
 * Carries a failed read through the program: the process is handed on for classification, the
 * reader detaches, and then the status, the host's slots, the live report, history and the hero
 * helpers are told or reset in turn. Every step runs on the caller's thread order, with no early
 * return between them.
 */
#include "poller/detach.h"

#include "diag/vitals.h"
#include "history/manager.h"
#include "livepush/manager.h"
#include "poller/poller_log.h"
#include "poller/status_event.h"

namespace qm::poller {
namespace {

// Tells the history worker to forget its harvest of the game that left.
void history_reset(history::HistoryManager* manager) {
  if (!manager) return;
  (void)manager->commands.send(history::HistoryMsg::Reset{});
}

}  // namespace

void detach_step(PollerContext& context, const std::string& error) {
  // Copied before the reader detaches, so the classification gets the process whose read failed.
  const std::optional<std::uint32_t> pid = context.reader->view().game.pid;
  log::info(kPollerTarget, "tick read failed, detaching: {}", error);
  if (pid && context.classify) context.classify(*pid, error);

  context.reader->detach(error);
  diag::vitals_set_attached(false);
  // Sent after the detach, so the status shows the reader's new state.
  reader_status_emit(context.events.status, *context.reader);

  call_slot(context.host.presence_reset);
  call_slot(context.host.presence_update, static_cast<const reader::LiveTick*>(nullptr));
  if (context.livepush) livepush::livepush_withdraw(*context.livepush);
  call_slot(context.host.hotkey_gate, false, std::uint32_t{0});
  call_slot(context.host.friends_target_lost);
  history_reset(context.history.get());
  hero_swaps::hero_swaps_reset(*context.hero_swaps);
  hero_builds::hero_builds_reset(*context.hero_builds);
  call_slot(context.host.enriched_flush);
  call_slot(context.host.capture_stop);
}

}  // namespace qm::poller
