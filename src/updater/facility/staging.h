#pragma once
// Where downloaded releases wait for their install: a folder only this user
// can enter, never the shared temporary folder, where another user could
// plant or swap the file between download and install. An archive is
// written under a temporary name nobody else can have made, checked, and
// only then renamed to its own name.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "util/result.h"

namespace qm::updater {

// "updates" under the local application-data folder, else under the data
// directory; created 0700 (parents as needed), refused when it is a link or
// belongs to another user. The error names what was tried.
Result<std::filesystem::path> staging_dir_prepare();

// Removes the staging folder with everything in it, wherever
// staging_dir_prepare may have put it; errors are ignored (a folder that
// stays is cleared again after the next update).
void staging_dir_remove();

// A new file in the staging folder, created exclusively (O_EXCL,
// O_NOFOLLOW, 0600) and removed again unless it is committed.
class StagingFile {
 public:
  static Result<StagingFile> create(const std::filesystem::path& dir, const std::string& final_name);
  StagingFile(StagingFile&& other) noexcept;
  StagingFile& operator=(StagingFile&&) = delete;
  ~StagingFile();

  Result<void> write(std::span<const unsigned char> bytes);
  // Flushed to disk and renamed to its final name, replacing a file of that
  // name; the final path.
  Result<std::filesystem::path> commit();
  // Open for reading too, so the written bytes can be checked before the
  // rename.
  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }

 private:
  StagingFile(int fd, std::filesystem::path temp, std::filesystem::path final_path)
      : fd_(fd), temp_(std::move(temp)), final_(std::move(final_path)) {}
  int fd_ = -1;
  std::filesystem::path temp_;
  std::filesystem::path final_;
  std::uint64_t size_ = 0;
  bool committed_ = false;
};

}  // namespace qm::updater
