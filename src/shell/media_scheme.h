#pragma once
// The local-media scheme: clip videos, audio tracks and thumbnails reach the
// page as qm-asset://localhost/<percent-encoded absolute path>, the address
// the bridge's fileUrl forms. Only media files are served (".mp4", ".m4a",
// ".jpg"/".jpeg"), and of those only what a scope the program installs
// allows; everything else, folders and anything that is not a regular file
// answer 404. Byte ranges are served so a <video> can seek.
//
// The scope names where a file may be opened, never just whether: the file
// is opened beneath that folder's descriptor with no link followed, so a
// folder swapped for a link between the check and the open serves nothing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/open_beneath.h"

namespace qm::shell {

// The places the file at `requested` (the decoded absolute path the page
// named) may be opened from, one at a time in the order to try them: asked
// with `index` 0, then 1, ... while a place is given and cannot be opened.
using MediaScope =
    std::function<std::optional<platform::PlaceBeneath>(const std::filesystem::path& requested, std::size_t index)>;

// One answer of the scheme. For 200 and 206 `file` is an open descriptor
// of the file (the response owns it) and the body is `length` bytes from
// `offset`; otherwise the body is empty and `file` is -1.
class MediaResponse {
 public:
  MediaResponse() = default;
  MediaResponse(MediaResponse&& other) noexcept;
  MediaResponse& operator=(MediaResponse&& other) noexcept;
  MediaResponse(const MediaResponse&) = delete;
  MediaResponse& operator=(const MediaResponse&) = delete;
  ~MediaResponse();

  // Hands the descriptor over; the response no longer closes it.
  int release_file();

  int status = 404;
  std::string mime = "text/plain";
  std::vector<std::pair<std::string, std::string>> headers;
  int file = -1;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Answers a GET of `url_path` (the path of the request's URL, still
// percent-encoded, starting with "/") with the request's Range header, if
// any.
MediaResponse media_serve(std::string_view url_path, std::optional<std::string_view> range,
                          const MediaScope& scope);

}  // namespace qm::shell
