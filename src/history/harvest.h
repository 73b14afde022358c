#pragma once
// One attempt of the in-game history harvest: find the game's own
// match-history row array, make sure it lists the account's matches, decode
// what is new of it into in_game_history and report the progress. The
// expensive sweep over the game's memory runs under the scan gate, and only
// when one is due.
#include <cstdint>
#include <string_view>

#include "history/harvest_state.h"
#include "history/history_work.h"
#include "util/time.h"

namespace qm::history {

inline constexpr Millis kAttemptInterval{3'000};
inline constexpr Millis kDormantCheckAfter{60'000};
inline constexpr Millis kEmptySweepQuiet{5'000};
inline constexpr Millis kPageOpenSweepEvery{20'000};
inline constexpr std::uint32_t kSampleRows = 40;
inline constexpr std::string_view kHistoryScanName = "history";
inline constexpr std::string_view kHistoryRowMessage = "CMsgClientToGCGetMatchHistoryResponse.Match";

void history_harvest(const HistoryWork& work, HarvestState& state, const Clock& clock, std::uint32_t pid,
                     std::uint64_t client_base, std::uint32_t account, std::string_view build_id);

}  // namespace qm::history
