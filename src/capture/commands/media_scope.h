#pragma once
// Which local files the interface may load as media (clip videos, their
// audio tracks, thumbnails, exported reels): files inside the capture
// folder, and the files of stored clips wherever they lie (clips saved
// before the capture folder moved).
#include <filesystem>
#include <functional>
#include <memory>

#include "capture/store/clip_store.h"

namespace qm::capture {

// `canonical`: the requested file with every link and ".." resolved;
// `requested`: the path as the page asked for it. True when `canonical`
// lies below the capture folder (itself resolved), or when either path is
// the video or thumbnail path of a clip in `clips` (which may be null).
bool media_file_in_scope(ClipStore* clips, const std::filesystem::path& canonical,
                         const std::filesystem::path& requested);

// The same rule over the clip index of `clips_source()`, asked anew at each
// request, for the shell's media scheme.
std::function<bool(const std::filesystem::path&, const std::filesystem::path&)> media_scope(
    std::function<std::shared_ptr<ClipStore>()> clips_source);

}  // namespace qm::capture
