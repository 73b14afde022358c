/*
 * Runs the "history" thread: it takes messages one at a time and applies each to a HarvestState
 * that lives as long as the loop. Page and Refresh messages only change what is due; the harvest
 * itself runs inside a Tick that allows it. As one thread does both, the state needs no lock.
 */
#include "history/worker.h"

#include <type_traits>

#include "history/harvest.h"
#include "platform/proc_info.h"

namespace qm::history {
namespace {

// Joins the lambdas into one visitor, so std::visit picks the handler by message type and a type
// without one does not compile.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// Drops what belonged to the game that went away. page_open stays, since the page can outlive the
// game.
void reset(const HistoryWork& work, HarvestState& state) {
  state.known_array.reset();
  state.row_ids.clear();
  state.rejected_arrays.clear();
  state.first_tick_at.reset();
  state.last_attempt_at.reset();
  state.last_dormant_check_at.reset();
  state.next_sweep_at.reset();
  state.last_sweep_at.reset();
  state.last_count.reset();
  state.sweep_due = false;
  state.awaiting_evidence = false;
  if (const auto& manager = work.manager) {
    manager->set_row_ids(std::nullopt);
    manager->awaiting_evidence = false;
  }
}

}  // namespace

void history_message_apply(const HistoryWork& work, HarvestState& state, const Clock& clock, HistoryMsg message) {
  std::visit(Overloaded{
                 [&](HistoryMsg::PageActive& page) {
                   state.page_open = page.open;
                   // A closed page ends the timed sweeps; an opened one asks for a sweep right
                   // away instead.
                   state.next_sweep_at.reset();
                   if (page.open) {
                     state.sweep_due = true;
                     state.last_attempt_at.reset();
                   }
                 },
                 [&](HistoryMsg::Refresh&) {
                   state.sweep_due = true;
                   state.last_attempt_at.reset();
                   // Without this a Dormant account that has had its one check would be refused by
                   // the throttle.
                   state.last_dormant_check_at.reset();
                 },
                 [&](HistoryMsg::Reset&) { reset(work, state); },
                 [&](HistoryMsg::Tick& tick) {
                   // The first tick after the start or a Reset requests the first sweep and starts
                   // the 60 s Dormant wait, even if this tick may not harvest.
                   if (!state.first_tick_at) {
                     state.first_tick_at = clock.mono();
                     state.sweep_due = true;
                   }
                   if (tick.harvest)
                     history_harvest(work, state, clock, tick.pid, tick.client_base, tick.account_id, tick.build_id);
                 },
             },
             message.kind);
}

void history_worker(HistoryWork work, Receiver<HistoryMsg> commands, const Clock& clock) {
  // Sweeps of the game's memory must never compete with the game or the
  // window for the processor.
  platform::lower_current_thread_priority();
  HarvestState state;
  while (auto message = commands.recv()) history_message_apply(work, state, clock, std::move(*message));
}

}  // namespace qm::history
