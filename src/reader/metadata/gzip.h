#pragma once
// gzip with a header without name, comment or time stamp, so the same bytes
// always give the same stream. The metadata cache keeps its files at level 9;
// uploads that favour speed ask for less.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "util/result.h"

namespace qm::reader {

Result<std::vector<std::uint8_t>> gzip_compress(std::span<const std::uint8_t> data, int level = 9);

// One whole gzip stream; a stream that stops short, is damaged or would
// expand beyond `max_out` bytes fails.
Result<std::vector<std::uint8_t>> gzip_decompress(std::span<const std::uint8_t> data, std::size_t max_out);

}  // namespace qm::reader
