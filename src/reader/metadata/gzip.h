#pragma once
// gzip as the metadata cache keeps it: level 9 and a header without a time
// stamp, so the same message always gives the same file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "util/result.h"

namespace qm::reader {

Result<std::vector<std::uint8_t>> gzip_compress(std::span<const std::uint8_t> data);

// One whole gzip stream; a stream that stops short, is damaged or would
// expand beyond `max_out` bytes fails.
Result<std::vector<std::uint8_t>> gzip_decompress(std::span<const std::uint8_t> data, std::size_t max_out);

}  // namespace qm::reader
