#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "shell/media_scheme.h"
#include "util/text.h"

namespace qm::shell {
namespace {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

// What a Range header asks of a file of `size` bytes.
enum class RangeAsk { Whole, Part, Unsatisfiable };

std::optional<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty() || !all_digits(text)) return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// One range of bytes ("bytes=0-", "bytes=100-199", "bytes=-500"). A header
// that is not of this form, or asks for several ranges, is ignored and the
// whole file is served, as HTTP allows.
RangeAsk parse_range(std::string_view header, std::uint64_t size, ByteRange& out) {
  std::string_view spec = trim(header);
  if (!starts_with(spec, "bytes=")) return RangeAsk::Whole;
  spec.remove_prefix(6);
  std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return RangeAsk::Whole;
  std::string_view from = trim(spec.substr(0, dash)), to = trim(spec.substr(dash + 1));
  if (from.empty()) {
    auto suffix = parse_number(to);
    if (!suffix) return RangeAsk::Whole;
    if (*suffix == 0 || size == 0) return RangeAsk::Unsatisfiable;
    out = {size > *suffix ? size - *suffix : 0, size - 1};
    return RangeAsk::Part;
  }
  auto first = parse_number(from);
  if (!first) return RangeAsk::Whole;
  std::optional<std::uint64_t> last = size == 0 ? std::optional<std::uint64_t>{} : size - 1;
  if (!to.empty()) {
    auto asked = parse_number(to);
    if (!asked || *asked < *first) return RangeAsk::Whole;
    if (last) last = std::min(*last, *asked);
  }
  if (*first >= size) return RangeAsk::Unsatisfiable;
  out = {*first, *last};
  return RangeAsk::Part;
}

// The media the program writes: clip videos and exported reels, per-track
// audio, thumbnails. Nothing else is media, whatever folder it lies in.
std::optional<std::string_view> media_type(const std::filesystem::path& file) {
  std::string extension = to_lower_ascii(file.extension().string());
  if (extension == ".mp4") return "video/mp4";
  if (extension == ".m4a") return "audio/mp4";
  if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
  return std::nullopt;
}

// The absolute path the URL names, or nothing: the part after the first "/"
// is one percent-encoded path (a NUL in it is refused).
std::optional<std::filesystem::path> requested_path(std::string_view url_path) {
  if (!starts_with(url_path, "/")) return std::nullopt;
  std::string escaped(url_path.substr(1));
  std::unique_ptr<char, decltype(&g_free)> decoded(g_uri_unescape_string(escaped.c_str(), nullptr), g_free);
  if (!decoded) return std::nullopt;
  std::filesystem::path path(decoded.get());
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

MediaResponse status_only(int status) {
  MediaResponse response;
  response.status = status;
  return response;
}

}  // namespace

MediaResponse::MediaResponse(MediaResponse&& other) noexcept { *this = std::move(other); }

MediaResponse& MediaResponse::operator=(MediaResponse&& other) noexcept {
  if (this == &other) return *this;
  if (file >= 0) ::close(file);
  status = other.status;
  mime = std::move(other.mime);
  headers = std::move(other.headers);
  file = other.release_file();
  offset = other.offset;
  length = other.length;
  return *this;
}

MediaResponse::~MediaResponse() {
  if (file >= 0) ::close(file);
}

int MediaResponse::release_file() { return std::exchange(file, -1); }

MediaResponse media_serve(std::string_view url_path, std::optional<std::string_view> range,
                          const MediaScope& scope) {
  std::optional<std::filesystem::path> requested = requested_path(url_path);
  if (!requested || !scope) return status_only(404);
  // No link is followed to the file, so the name asked for is the name of
  // what is read.
  std::optional<std::string_view> mime = media_type(*requested);
  if (!mime) return status_only(404);
  platform::OwnedFd file;
  for (std::size_t index = 0; !file; ++index) {
    std::optional<platform::PlaceBeneath> place = scope(*requested, index);
    if (!place) return status_only(404);
    if (auto opened = platform::place_open(*place)) file = std::move(*opened);
  }
  MediaResponse response;
  response.file = file.release();
  struct stat st {};
  if (::fstat(response.file, &st) != 0) return status_only(404);
  const auto size = static_cast<std::uint64_t>(st.st_size);

  response.mime = std::string(*mime);
  response.headers.emplace_back("Accept-Ranges", "bytes");
  ByteRange part;
  RangeAsk ask = range ? parse_range(*range, size, part) : RangeAsk::Whole;
  if (ask == RangeAsk::Unsatisfiable) {
    MediaResponse refused = status_only(416);
    refused.headers.emplace_back("Content-Range", fmt::format("bytes */{}", size));
    return refused;
  }
  if (ask == RangeAsk::Part) {
    response.status = 206;
    response.offset = part.first;
    response.length = part.last - part.first + 1;
    response.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", part.first, part.last, size));
  } else {
    response.status = 200;
    response.length = size;
  }
  response.headers.emplace_back("Content-Length", std::to_string(response.length));
  return response;
}

}  // namespace qm::shell
