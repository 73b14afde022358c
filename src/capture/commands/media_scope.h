#pragma once
// Which local files the interface may load as media (clip videos, their
// audio tracks, thumbnails, exported reels), and where each is opened from:
// files inside the capture folder, beneath the folder itself, and the files
// of stored clips wherever they lie (clips saved before the capture folder
// moved), beneath the folder their row names.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/open_beneath.h"

namespace qm::capture {

// The places `requested` (the path as the page asked for it) may be opened
// from, in order: first beneath the capture folder, as the folder is set or
// resolved, when the path lies below it; then, when a stored clip's video
// or thumbnail path is exactly `requested`, beneath that file's folder.
// Both are read anew on a short connection of its own, so the main thread
// that asks never waits behind a clip operation holding the shared store.
std::optional<platform::PlaceBeneath> media_place(const std::filesystem::path& requested, std::size_t index);

// The rule as the shell's media scheme takes it.
std::function<std::optional<platform::PlaceBeneath>(const std::filesystem::path&, std::size_t)> media_scope();

}  // namespace qm::capture
