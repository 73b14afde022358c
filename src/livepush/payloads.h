#pragma once
// The two bodies of POST "/rarivuzaz/live-report": the report of a match in
// progress and the end message that withdraws it. Compact JSON, keys in a
// fixed order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "livepush/live_snapshot.h"

namespace qm::livepush {

std::string livepush_update(const LiveSnapshot& snapshot, std::uint64_t match_id, std::uint64_t reporter_account_id);
std::string livepush_end_payload(std::uint64_t match_id, std::uint64_t reporter_account_id);

}  // namespace qm::livepush
