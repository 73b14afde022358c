#pragma once
// Derives the field layout of the running build from the reflection data the
// game's protobuf runtime keeps in client.dll, for the game's three message
// files, and publishes it as the overlay every object walker asks first.
// Files that cannot be found, read or trusted keep the compiled tables.
#include <array>
#include <cstdint>
#include <string_view>

#include "reader/memory/memory_read.h"

namespace qm::reader {

inline constexpr std::string_view kReflectTarget = "reflect";

// Derived in this order; a message found in two files takes the later one.
inline constexpr std::array<std::string_view, 3> kReflectedFiles = {
    "citadel_gcmessages_common.proto",
    "base_gcmessages.proto",
    "citadel_gcmessages_client.proto",
};

// Runs once per attach, after the reset that emptied the overlay. Never
// fails: every problem is a log line, and the overlay is published even when
// no file was derived.
void live_reflection_derive(MemoryRead& memory, std::uint64_t client_base, std::string_view build_id);

}  // namespace qm::reader
