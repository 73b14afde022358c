#pragma once
// The kept full-match recordings in the capture folder's "matches" and the
// size quota that holds them: the oldest go first, the newest never does,
// and only files this program names itself are counted or touched, since
// the user may point the capture folder at a place that holds other videos.
#include <dirent.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace qm::capture {

struct FullMatchFile {
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // last write, nanoseconds since 1970
  std::int64_t changed_ns = 0;   // last change of the entry (a rename too)
};

// An open listing of one folder; closed with the value.
class FullMatchListing {
 public:
  // None when the folder cannot be opened.
  static std::optional<FullMatchListing> open(const std::filesystem::path& folder);

  FullMatchListing(FullMatchListing&& other) noexcept;
  FullMatchListing& operator=(FullMatchListing&&) = delete;
  ~FullMatchListing();

 private:
  FullMatchListing(std::filesystem::path folder, DIR* dir) : folder_(std::move(folder)), dir_(dir) {}
  friend std::optional<FullMatchFile> full_match_files_list(FullMatchListing& listing);

  std::filesystem::path folder_;
  DIR* dir_ = nullptr;
};

// The next regular file of the listing, or none at its end. Entries that
// cannot be read, folders, links and anything else that is not a regular
// file are stepped over; links are never followed. Size and last write
// come from the listing's metadata; the file is not opened.
std::optional<FullMatchFile> full_match_files_list(FullMatchListing& listing);

// rec_<digits>.mp4, rec_<digits>_<n>.mp4 and rec_manual_<digits>.mp4.
bool full_match_file_ours(std::string_view name);

// Deletes the oldest of our recordings in `folder`, never the newest, until
// their total fits max(quota_gb, 1) GiB. A folder that cannot be listed and
// files that cannot be deleted are passed over quietly; what was really
// deleted is logged once.
void full_match_prune_in(const std::filesystem::path& folder, std::uint32_t quota_gb);

// The same on <capture folder>/matches, the folder resolved afresh.
void full_match_prune(std::uint32_t quota_gb);

}  // namespace qm::capture
