#pragma once
// GET transfers of the self-update facility. Redirects are followed hop by
// hop (at most five) so each hop is judged on its own: https only, unless the
// whole chain stays on plain http to this machine. The body reaches the
// caller piece by piece as it arrives, so an archive never sits in memory.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "updater/facility/url.h"
#include "util/result.h"

namespace qm::updater {

inline constexpr int kMaxRedirects = 5;

// One received piece of the final response's body and the length the
// server announced (Content-Length), when it did. False stops the transfer;
// the receiver keeps its own reason.
using BodyChunkFn = std::function<bool(std::span<const unsigned char> chunk, std::optional<std::uint64_t> total)>;

struct TransferSummary {
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  bool stopped_by_receiver = false;  // set with an error only
};

// Fails on a transport error, a status outside 200..299, a body (announced or
// received) above `max_bytes`, a body shorter than its Content-Length, or a
// refused redirect. `summary`, when given, is filled either way.
Result<void> http_get_streamed(const Url& url, std::uint64_t max_bytes, const BodyChunkFn& on_chunk,
                               TransferSummary* summary = nullptr);

// The whole body in memory, for the small documents (feed, signature).
Result<std::string> http_get_small(const Url& url, std::uint64_t max_bytes);

}  // namespace qm::updater
