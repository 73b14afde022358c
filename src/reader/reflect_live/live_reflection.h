#pragma once
// Derives the field layout of the running build from the reflection data the
// game's protobuf runtime keeps in client.dll, for the game's three message
// files, and publishes it as the overlay every object walker asks first.
// Files that cannot be found, read or trusted keep the compiled tables.
#include <array>
#include <cstdint>
#include <string_view>

#include "reader/memory/memory_read.h"
#include "reader/reflect_live/overlay.h"

namespace qm::reader {

inline constexpr std::string_view kReflectTarget = "reflect";

// Derived in this order; a message found in two files takes the later one.
inline constexpr std::array<std::string_view, 3> kReflectedFiles = {
    "citadel_gcmessages_common.proto",
    "base_gcmessages.proto",
    "citadel_gcmessages_client.proto",
};

// Runs once per attach, after the reset that emptied the overlay, over the
// client image [client_base, client_base + client_size). Tables of a build
// and file already in `cache` are taken from there; new ones are kept there.
// Never fails: every problem is a log line, and `overlay` is published even
// when no file was derived.
void live_reflection_derive(MemoryRead& memory, std::uint64_t client_base, std::uint64_t client_size,
                            std::string_view build_id, ReflectionTableCache& cache, ReflectionOverlay& overlay);

}  // namespace qm::reader
