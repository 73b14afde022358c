/*
 * Gives downloads a folder private to the user and a file that takes its final name only once it
 * is complete. A caller prepares the folder, creates a StagingFile in it, writes the pieces, may
 * check them through the descriptor and then commits. Until the commit succeeds, the object owns
 * the temporary file and its destructor deletes it.
 */
#include "updater/facility/staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <sodium.h>

#include "platform/data_dir.h"
#include "platform/runtime_dir.h"

namespace qm::updater {
namespace fs = std::filesystem;

namespace {

constexpr const char* kStagingFolder = "updates";

Result<fs::path> private_folder_under(const fs::path& parent) {
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return Errf("cannot create {}: {}", parent.string(), ec.message());
  fs::path dir = parent / kStagingFolder;
  // An existing folder is accepted here so that a later run can reuse it; the check below then
  // judges old and new folders alike.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return Errf("cannot create {}: {}", dir.string(), std::strerror(errno));
  TRY(platform::check_private_dir(dir));
  return dir;
}

std::string random_suffix() {
  std::array<unsigned char, 8> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::string out;
  for (unsigned char b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

}  // namespace

Result<fs::path> staging_dir_prepare() {
  auto local = private_folder_under(platform::app_local_data_dir());
  // The second place is tried when the first fails for whatever reason, the privacy check
  // included.
  if (local) return local;
  auto data = private_folder_under(platform::app_data_dir());
  if (data) return data;
  return Errf("{}; {}", local.error(), data.error());
}

void staging_dir_remove() {
  // A link in the folder's place is removed as a link; what it points to
  // stays.
  for (const fs::path& parent : {platform::app_local_data_dir(), platform::app_data_dir()}) {
    std::error_code ec;
    fs::remove_all(parent / kStagingFolder, ec);
  }
}

Result<StagingFile> StagingFile::create(const fs::path& dir, const std::string& final_name) {
  // Must precede random_suffix. A repeated call returns 1, so only a negative value is a failure.
  if (sodium_init() < 0) return Err("no source of random numbers");
  // The temporary file shares the final file's folder, which lets commit use a plain rename.
  fs::path temp = dir / fmt::format(".{}.{}.part", final_name, random_suffix());
  int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Errf("cannot create {}: {}", temp.string(), std::strerror(errno));
  return StagingFile(fd, std::move(temp), dir / final_name);
}

// The source is left with descriptor -1 and marked committed, so its destructor neither closes nor
// unlinks what now belongs to the new object.
StagingFile::StagingFile(StagingFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      temp_(std::move(other.temp_)),
      final_(std::move(other.final_)),
      size_(other.size_),
      committed_(std::exchange(other.committed_, true)) {}

StagingFile::~StagingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temp_.c_str());
}

Result<void> StagingFile::write(std::span<const unsigned char> bytes) {
  // One call may take only part: if 60 of 100 bytes are accepted, the loop goes on with the other
  // 40.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Errf("cannot write {}: {}", temp_.string(), std::strerror(errno));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    size_ += static_cast<std::uint64_t>(n);
  }
  return {};
}

Result<fs::path> StagingFile::commit() {
  // Flushed before the rename, so the final name does not appear ahead of the contents on disk.
  if (::fsync(fd_) != 0) return Errf("cannot write {}: {}", temp_.string(), std::strerror(errno));
  if (::rename(temp_.c_str(), final_.c_str()) != 0)
    return Errf("cannot rename {} to {}: {}", temp_.string(), final_.string(), std::strerror(errno));
  committed_ = true;
  return final_;
}

}  // namespace qm::updater
