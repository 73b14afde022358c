#pragma once
// The quest document built on this machine when the backend gives none:
// one daily, one weekly and one hidden quest of the built-in catalogue,
// chosen per account and period, with their progress over the stored
// matches. It reads the clock, the account and the match records; it
// writes, logs and sends nothing, and always returns a complete document.
#include <cstdint>
#include <string_view>

#include "store/app_store.h"
#include "util/json.h"
#include "util/time.h"

namespace qm::quests {

// How many of the most recently played matches are evaluated.
inline constexpr std::int64_t kQuestMatchLimit = 300;

Json quests_local_evaluate(store::AppStore& store, const Clock& clock = system_clock());

// 64-bit FNV-1a of the text, folded with its high bits (h ^ (h >> 33)) so
// that a small modulus sees them too.
std::uint64_t quest_seed_mix(std::string_view seed);

}  // namespace qm::quests
