#pragma once
// The fallback download of an ffmpeg build: where it comes from and the
// transfer itself. The address and the archive's SHA-256 are build settings
// (the environment may override both); nothing the interface sends reaches
// them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::capture {

struct DownloadSource {
  std::string url;     // empty: no download is configured
  std::string sha256;  // lower-case hex of the archive
};

// The build's QM_FFMPEG_URL and QM_FFMPEG_SHA256, each replaced by
// QUILLMARSH_FFMPEG_URL or QUILLMARSH_FFMPEG_SHA256 when that is set.
DownloadSource ffmpeg_download_source();

// Only https may carry the program we will run, or plain http to a loopback
// address (a server on this machine).
Result<void> download_address_check(std::string_view url);

// The last segment of the address's path, as the archive's file name;
// nothing when the path has none.
std::optional<std::string> download_file_name(std::string_view url);

// One GET of `url` streamed into `file` (truncated first). Redirects are
// followed by hand, each hop checked like the first address. Returns the
// lower-case hex SHA-256 of the bytes written.
Result<std::string> download_to_file(const std::string& url, const std::filesystem::path& file);

}  // namespace qm::capture
