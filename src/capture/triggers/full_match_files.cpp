/*
 * Lists the regular files of a folder one at a time and trims recognised match recordings down to
 * a size quota. The listing owns an open directory handle, which each listing call advances, so
 * one listing serves a single pass. Pruning first collects and sums the files whose names match,
 * then sorts by last write and deletes from the old end.
 */
#include "capture/triggers/full_match_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "capture/store/capture_settings.h"
#include "capture/triggers/triggers_log.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// Consumes a run of at least one ASCII digit at the front of `text`.
bool digits_taken(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  text.remove_prefix(n);
  return n > 0;
}

bool prefix_taken(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

std::optional<FullMatchListing> FullMatchListing::open(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  return FullMatchListing(folder, dir);
}

// The source gives up its handle, so closedir runs once, though open() moves a temporary into the
// optional.
FullMatchListing::FullMatchListing(FullMatchListing&& other) noexcept
    : folder_(std::move(other.folder_)), dir_(std::exchange(other.dir_, nullptr)) {}

FullMatchListing::~FullMatchListing() {
  if (dir_) ::closedir(dir_);
}

std::optional<FullMatchFile> full_match_files_list(FullMatchListing& listing) {
  while (const dirent* entry = ::readdir(listing.dir_)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info{};
    // Looked up relative to the open directory, and without following links, so a link reports
    // itself and fails the regular-file test below.
    if (::fstatat(::dirfd(listing.dir_), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode)) continue;
    const std::int64_t modified =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    const std::int64_t changed =
        static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
    return FullMatchFile{listing.folder_ / entry->d_name, static_cast<std::uint64_t>(info.st_size), modified, changed};
  }
  return std::nullopt;
}

bool full_match_file_ours(std::string_view name) {
  if (!prefix_taken(name, "rec_")) return false;
  if (prefix_taken(name, "manual_")) return digits_taken(name) && name == ".mp4";
  if (!digits_taken(name)) return false;
  // An underscore must bring digits: "rec_5_2.mp4" passes, "rec_5_.mp4" does not.
  if (prefix_taken(name, "_") && !digits_taken(name)) return false;
  return name == ".mp4";
}

void full_match_prune_in(const fs::path& folder, std::uint32_t quota_gb) {
  // A quota of 0 counts as 1 GiB. The product is taken in 64 bits, where even the largest 32-bit
  // quota fits.
  const std::uint64_t limit = std::max<std::uint64_t>(quota_gb, 1) * kGiB;
  std::optional<FullMatchListing> listing = FullMatchListing::open(folder);
  if (!listing) return;
  std::vector<FullMatchFile> files;
  std::uint64_t total = 0;
  while (std::optional<FullMatchFile> file = full_match_files_list(*listing)) {
    if (!full_match_file_ours(file->path.filename().native())) continue;
    total += file->size;
    files.push_back(std::move(*file));
  }
  if (total <= limit) return;
  std::ranges::stable_sort(files, {}, &FullMatchFile::modified_ns);
  std::uint64_t pruned = 0;
  // Stopping one short of the end spares the newest file, even one over the limit by itself. With
  // a 1 GiB limit and three files of 0.6 GiB, the total falls from 1.8 to 1.2 to 0.6.
  for (std::size_t i = 0; i + 1 < files.size() && total > limit; ++i) {
    // A file that stays keeps its size in the total, so the next oldest is tried instead.
    if (::unlink(files[i].path.c_str()) != 0) continue;
    total -= files[i].size;
    pruned += files[i].size;
  }
  if (pruned > 0) log::info(kTriggersTarget, "auto-capture: pruned {} bytes of old full matches", pruned);
}

void full_match_prune(std::uint32_t quota_gb) { full_match_prune_in(capture_dir_resolve() / "matches", quota_gb); }

}  // namespace qm::capture
