#include "reader/metadata/meta_download.h"

#include <algorithm>
#include <cstring>

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include "reader/replay/decompress.h"
#include "reader/replay/http_stream.h"

namespace qm::reader {
namespace {

constexpr std::uint32_t kZstdMagic = 0xFD2FB528;
constexpr std::size_t kFirstRead = 64 * 1024;

bool starts_zstd_frame(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return false;
  std::uint32_t magic;
  std::memcpy(&magic, bytes.data(), 4);
  return magic == kZstdMagic;
}

// The decoders name themselves ("zstd: …"); the reason names the step.
std::string decode_error(std::string_view step, std::string_view decoder, std::string text) {
  if (text.starts_with(step)) return text;
  if (text.starts_with(decoder)) text.erase(0, decoder.size());
  return std::string(step) + text;
}

Result<ByteBuffer> zstd_frames(std::span<const std::uint8_t> body, std::size_t limit) {
  ByteBuffer out;
  std::size_t pos = 0;
  while (starts_zstd_frame(body.subspan(pos)) && out.size() < limit) {
    const std::size_t frame = ZSTD_findFrameCompressedSize(body.data() + pos, body.size() - pos);
    if (ZSTD_isError(frame)) return Errf("zstd decode: {}", ZSTD_getErrorName(frame));
    // A frame that states its size gets its room at once; a false size costs
    // address space only, and never beyond the limit.
    const unsigned long long content = ZSTD_getFrameContentSize(body.data() + pos, frame);
    if (content != ZSTD_CONTENTSIZE_UNKNOWN && content != ZSTD_CONTENTSIZE_ERROR)
      out.reserve(out.size() + static_cast<std::size_t>(std::min<unsigned long long>(content, limit - out.size())));
    MemorySource compressed(body.data() + pos, frame);
    auto decoder = zstd_source(compressed);
    if (!decoder) return Err(decode_error("zstd decode: ", "zstd: ", decoder.error()));
    if (auto read = read_up_to(**decoder, out, limit); !read)
      return Err(decode_error("zstd decode: ", "zstd: ", read.error()));
    pos += frame;
  }
  if (out.empty()) return Err("zstd decode: no data");
  return out;
}

Result<ByteBuffer> bzip2_whole(std::span<const std::uint8_t> body, std::size_t limit) {
  MemorySource compressed(body.data(), body.size());
  auto decoder = bzip2_source(compressed);
  ByteBuffer out;
  if (auto read = read_up_to(*decoder, out, limit); !read)
    return Err(decode_error("bzip2 decode: ", "bzip2: ", read.error()));
  return out;
}

}  // namespace

Result<void> read_up_to(ByteSource& source, ByteBuffer& out, std::size_t limit) {
  while (out.size() < limit) {
    const std::size_t have = out.size();
    const std::size_t room = std::min(limit - have, std::max(kFirstRead, have));
    out.resize(have + room);
    auto n = source.read(out.data() + have, room);
    if (!n) {
      out.resize(have);
      return Unexpected(std::move(n).error());
    }
    out.resize(have + *n);
    if (*n == 0) break;
  }
  return Ok();
}

Result<ByteBuffer> meta_body_fetch(const std::string& url, std::size_t limit) {
  auto stream = TRY(http_get_stream(url));
  ByteBuffer body;
  TRY(read_up_to(*stream, body, limit));
  return body;
}

Result<ByteBuffer> meta_decompress(std::span<const std::uint8_t> body, std::size_t limit) {
  if (starts_zstd_frame(body)) return zstd_frames(body, limit);
  return bzip2_whole(body, limit);
}

}  // namespace qm::reader
