#pragma once
// The extent of the game's client.dll as the last attach saw it. Searches of
// the client image run from its base to base + this size; until an attach
// has recorded a size, 64 MiB stands in for it.
#include <cstdint>

namespace qm::reader {

inline constexpr std::uint64_t kClientImageSizeUnknown = 64ull << 20;

std::uint64_t client_image_size();
// Sizes of 0 are ignored: they say nothing about the image.
void client_image_size_record(std::uint64_t size);

}  // namespace qm::reader
