#pragma once
// Which ffmpeg program the clip tools run. Every request searches a fixed
// list of places afresh; once per process a detection makes sure some ffmpeg
// exists, downloading a pinned build when none is found. Callers that arrive
// while the detection runs wait for it to finish.
#include <filesystem>
#include <optional>
#include <string>

#include "util/result.h"

namespace qm::capture {

inline constexpr const char* kFfmpegUnavailable = "ffmpeg is unavailable (download failed) — see logs";

// The program's resource folder: QUILLMARSH_RESOURCE_DIR when set, else
// <executable folder>/../share/quillmarsh-companion when that exists, else
// none.
std::optional<std::filesystem::path> resource_folder_locate();

// The process-wide resource folder the lookups use. Set once by the setup
// step before the warm-up starts; later calls are ignored.
void resource_folder_set(std::optional<std::filesystem::path> folder);
std::optional<std::filesystem::path> resource_folder();

// R/ffmpeg or R/resources/ffmpeg when a regular file (R = the resource
// folder), else an entry named ffmpeg of any kind beside the executable.
std::optional<std::filesystem::path> ffmpeg_resource_path();
// <data dir>/ffmpeg/ffmpeg when it is a regular file.
std::optional<std::filesystem::path> ffmpeg_downloaded_path();
// "ffmpeg" when `ffmpeg -version`, found through PATH, exits 0 within 10 s.
std::optional<std::string> ffmpeg_system_probe();

// The folder downloads go to: <data dir>/ffmpeg.
std::filesystem::path ffmpeg_download_dir();

// Passes the detection gate, then searches: resource copy, downloaded copy,
// system ffmpeg. Fails with kFfmpegUnavailable when none answers.
Result<std::string> ffmpeg_path();

// The one-time detection; it logs its outcome and may download. Runs only
// under the gate (through ffmpeg_path or the warm-up).
void ffmpeg_ensure();

// The warm-up thread's body: passes the gate, which runs the detection the
// first time.
void ffmpeg_warmup_thread();

}  // namespace qm::capture
