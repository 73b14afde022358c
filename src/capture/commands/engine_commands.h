#pragma once
// The commands that talk to the capture engine: start, stop and status of
// the capture session, the direct recording start and stop, the record key
// (`capture_save_clip`) and the microphone test. Each runs on the worker
// pool; the main thread never waits on the engine.
#include <cstdint>
#include <filesystem>

#include "commands/dispatcher.h"

namespace qm::capture {

// <matches>/rec_<unix seconds>.mp4, or _2, _3, ... when that name is taken:
// two starts within one second never write one file.
std::filesystem::path recording_command_path(const std::filesystem::path& matches_dir, std::uint64_t unix_seconds);

void register_capture_engine_commands(commands::CommandTable& table);

}  // namespace qm::capture
