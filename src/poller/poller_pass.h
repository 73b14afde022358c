#pragma once
// One pass of the poller: beat, attach when detached, retry a missing
// schema with a growing back-off, read one live tick, then either detach or
// run the per-tick steps in their fixed order. The pass says how long to
// sleep before the next one.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "poller/loop_state.h"
#include "poller/poller_context.h"

namespace qm::poller {

inline constexpr std::string_view kEngineName = "poller";
inline constexpr std::chrono::seconds kEngineCadence{15};
inline constexpr std::string_view kInProgressPhase = "GameInProgress";

class Poller {
 public:
  explicit Poller(PollerContext context) : context_(std::move(context)) {}

  std::chrono::milliseconds pass();

  const LoopState& state() const { return state_; }

 private:
  std::chrono::milliseconds not_attached(const std::string& reason);
  void attach_transition();
  void schema_retry();
  std::chrono::milliseconds ticked(reader::LiveTick& tick, std::optional<std::uint64_t> reads_before);

  PollerContext context_;
  LoopState state_;
};

// The pause after a successful tick: 1 s while a match is played, 2 s in
// its other phases, 3 s outside a match.
std::chrono::milliseconds tick_cadence(const reader::LiveSnapshot& snapshot);

// Whether the stored preferences ask to open the window when the game
// starts: `general.autoStartOnGameLaunch` is the literal true.
bool auto_start_on_game_launch(const std::optional<std::string>& preferences);

}  // namespace qm::poller
