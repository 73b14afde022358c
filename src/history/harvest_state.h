/*
 * Plain data with no methods: the harvest reads and updates it, and the message handler sets the
 * requests and the page flag. An empty time means "not yet" or "nothing scheduled".
 */
#pragma once
// What the "history" worker remembers between messages. Only that thread
// touches it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/attribution.h"
#include "history/progress.h"
#include "util/time.h"

namespace qm::history {

struct KnownArray {
  std::uint64_t base = 0;
  std::uint32_t rows = 0;
};

struct LastCount {
  std::uint32_t account_id = 0;
  std::uint32_t rows = 0;
};

struct HarvestState {
  std::optional<KnownArray> known_array;
  std::vector<std::uint64_t> row_ids;
  HistoryProgress last_emitted;
  // Start addresses, which mean something only within one run of the game, so a Reset empties the
  // list.
  std::vector<std::uint64_t> rejected_arrays;
  std::optional<std::string> cached_build;
  std::uint64_t cached_vtable = 0;
  std::optional<MonoTime> first_tick_at;
  std::optional<MonoTime> last_attempt_at;
  std::optional<MonoTime> last_dormant_check_at;
  std::optional<MonoTime> next_sweep_at;
  std::optional<MonoTime> last_sweep_at;
  BootstrapCache bootstrap;
  std::optional<LastCount> last_count;
  bool page_open = false;
  bool sweep_due = false;
  bool awaiting_evidence = false;
};

}  // namespace qm::history
