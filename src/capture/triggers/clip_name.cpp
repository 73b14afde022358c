#include "capture/triggers/clip_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace qm::capture {

namespace {

// Far more saves than one match can close in one millisecond.
constexpr int kMaxNameAttempts = 1000;

// Consumes a run of at least one ASCII digit at the front of `text`.
bool digits_taken(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  text.remove_prefix(n);
  return n > 0;
}

}  // namespace

bool clip_file_name_ours(std::string_view name) {
  if (name.starts_with("unknown")) name.remove_prefix(7);
  else if (!digits_taken(name)) return false;
  if (!name.starts_with('-')) return false;
  name.remove_prefix(1);
  if (!digits_taken(name)) return false;
  if (name.starts_with('-')) {
    name.remove_prefix(1);
    if (!digits_taken(name)) return false;
  }
  return name == ".mp4";
}

std::string clip_id_part(std::string_view match_id) {
  std::string digits;
  for (char c : match_id)
    if (c >= '0' && c <= '9') digits += c;
  return digits.empty() ? "unknown" : digits;
}

Result<ClipName> clip_name_reserve(const std::filesystem::path& folder, std::string_view id_part,
                                   std::uint64_t unix_ms) {
  const std::string base = fmt::format("{}-{}", id_part, unix_ms);
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    ClipName name;
    name.stem = attempt == 1 ? base : fmt::format("{}-{}", base, attempt);
    name.path = folder / (name.stem + ".mp4");
    const int fd = ::open(name.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) return Errf("cannot create {}: {}", name.path.string(), std::strerror(errno));
  }
  return Errf("no free clip name for {} in {}", base, folder.string());
}

}  // namespace qm::capture
