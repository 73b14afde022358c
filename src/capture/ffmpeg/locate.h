#pragma once
// Which ffmpeg program the clip tools run. Once per process a detection
// makes sure some ffmpeg exists, downloading a pinned build when none is
// found; callers that arrive while it runs wait for it to finish. The
// program found is kept: a request only checks that it is still there (a
// stat, no run of it), and searches the fixed list of places again when it
// is gone or a run of it failed to start.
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

// The file a bare program name runs: the first executable regular file of
// that name in a folder of PATH, as posix_spawnp finds it; none when there
// is none.
std::optional<std::filesystem::path> program_on_path(std::string_view name);

// The folder downloads go to: <data dir>/ffmpeg.
std::filesystem::path ffmpeg_download_dir();

// Passes the detection gate; then the kept program while it is still an
// executable regular file (for the system ffmpeg: while PATH still leads to
// the same file), else a new search: resource copy, downloaded copy, system
// ffmpeg. Fails with kFfmpegUnavailable when none answers.
Result<std::string> ffmpeg_path();

// A run of `program` could not be started: the next ffmpeg_path searches
// again instead of handing it out once more.
void ffmpeg_start_failed(std::string_view program);

// A search of the places in their order, its finding kept for ffmpeg_path
// (nothing kept when nothing answers). Said of what was found.
enum class FfmpegFound { None, Copy, System };
FfmpegFound ffmpeg_search_and_keep();

// The one-time detection; it logs its outcome and may download. Runs only
// under the gate (through ffmpeg_path or the warm-up).
void ffmpeg_ensure();

// The warm-up thread's body: passes the gate, which runs the detection the
// first time.
void ffmpeg_warmup_thread();

}  // namespace qm::capture
