#pragma once
// Which local files the interface may load as media (clip videos, their
// audio tracks, thumbnails, exported reels): files inside the capture
// folder, and the files of stored clips wherever they lie (clips saved
// before the capture folder moved).
#include <filesystem>
#include <functional>

namespace qm::capture {

// `canonical`: the requested file with every link and ".." resolved;
// `requested`: the path as the page asked for it. True when `canonical`
// lies below the capture folder (itself resolved), or when either path is
// the video or thumbnail path of a stored clip. Both are read anew on a
// short connection of its own, so the main thread that asks never waits
// behind a clip operation holding the shared store.
bool media_file_in_scope(const std::filesystem::path& canonical, const std::filesystem::path& requested);

// The rule as the shell's media scheme takes it.
std::function<bool(const std::filesystem::path&, const std::filesystem::path&)> media_scope();

}  // namespace qm::capture
