#pragma once
// How many texts json_parse has read on the calling thread: a step that
// must hand on text as it was written (the live document on every tick)
// shows with it that it builds no tree on the way.
#include <cstdint>

namespace qm {

std::uint64_t json_parse_count();

}  // namespace qm
