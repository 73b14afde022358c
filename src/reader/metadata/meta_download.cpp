/*
 * Fetches a compressed metadata file into memory and unpacks it, choosing the decoder by the first
 * four bytes: zstd's magic number selects zstd, anything else goes to bzip2. The body read and the
 * bzip2 path share one bounded read loop, while the zstd path measures each frame and hands just
 * that slice to one reused decoder. Reaching a limit is no error: the data is cut there and
 * returned as a success, so callers cannot tell a cut result from a whole one.
 */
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
  // Copied out because the bytes may not be aligned for a 32-bit read. The constant matches the
  // file's bytes 28 B5 2F FD as a little-endian machine loads them.
  std::memcpy(&magic, bytes.data(), 4);
  return magic == kZstdMagic;
}

// The decoders name themselves ("zstd: …"); the reason names the step.
std::string decode_error(std::string_view step, std::string_view decoder, std::string text) {
  // With the step "bzip2 decode: " and the decoder "bzip2: ", the text "bzip2: bad data" becomes
  // "bzip2 decode: bad data".
  if (text.starts_with(step)) return text;
  if (text.starts_with(decoder)) text.erase(0, decoder.size());
  return std::string(step) + text;
}

// One decoder for every frame of a file: its buffers are made once.
class ZstdDecoder {
 public:
  ZstdDecoder() : context_(ZSTD_createDCtx()) {
    // A frame decoded in pieces gets the window its header asks for: keep
    // that at the format's usual ceiling (128 MiB) whatever a header claims.
    if (context_ != nullptr) ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, 27);
  }
  ~ZstdDecoder() { ZSTD_freeDCtx(context_); }
  // The context is owned through a raw pointer; a copy would free it twice.
  ZstdDecoder(const ZstdDecoder&) = delete;
  ZstdDecoder& operator=(const ZstdDecoder&) = delete;

  // Appends the frame's contents to `out`, up to `limit` bytes in all.
  Result<void> frame(std::span<const std::uint8_t> frame, ByteBuffer& out, std::size_t limit) {
    // The constructor cannot return an error, so a failed allocation shows up here.
    if (context_ == nullptr) return Err("zstd decode: out of memory");
    // A frame that states its size and fits is decoded straight into its
    // room, with no window of its own; a false size fails the frame.
    const unsigned long long content = ZSTD_getFrameContentSize(frame.data(), frame.size());
    // The subtraction cannot wrap, as zstd_frames calls this only while `out` is below the limit.
    // With a limit of 100 and 60 bytes held, a frame of 40 is decoded directly; one of 41 is
    // streamed and cut at 100.
    if (content != ZSTD_CONTENTSIZE_UNKNOWN && content != ZSTD_CONTENTSIZE_ERROR && content <= limit - out.size()) {
      const std::size_t have = out.size();
      out.resize(have + static_cast<std::size_t>(content));
      const std::size_t rc =
          ZSTD_decompressDCtx(context_, out.data() + have, static_cast<std::size_t>(content), frame.data(), frame.size());
      if (ZSTD_isError(rc)) {
        out.resize(have);
        return Errf("zstd decode: {}", ZSTD_getErrorName(rc));
      }
      out.resize(have + rc);
      return Ok();
    }
    return streamed(frame, out, limit);
  }

 private:
  Result<void> streamed(std::span<const std::uint8_t> frame, ByteBuffer& out, std::size_t limit) {
    // Drops whatever an earlier frame left half done, but keeps the window limit set in the
    // constructor.
    ZSTD_DCtx_reset(context_, ZSTD_reset_session_only);
    ZSTD_inBuffer input{frame.data(), frame.size(), 0};
    while (out.size() < limit) {
      const std::size_t have = out.size();
      const std::size_t room = std::min(limit - have, std::max(kFirstRead, have));
      out.resize(have + room);
      ZSTD_outBuffer output{out.data() + have, room, 0};
      const std::size_t rc = ZSTD_decompressStream(context_, &output, &input);
      out.resize(have + output.pos);
      if (ZSTD_isError(rc)) return Errf("zstd decode: {}", ZSTD_getErrorName(rc));
      if (rc == 0) return Ok();
      // With all input taken and room to spare, nothing more can come. A full output proves
      // nothing, since the decoder may still hold data to hand over, so the loop goes on.
      if (input.pos == input.size && output.pos < room) return Err("zstd decode: unexpected end of stream");
    }
    return Ok();
  }

  ZSTD_DCtx* context_;
};

Result<ByteBuffer> zstd_frames(std::span<const std::uint8_t> body, std::size_t limit) {
  ZstdDecoder decoder;
  ByteBuffer out;
  std::size_t pos = 0;
  while (starts_zstd_frame(body.subspan(pos)) && out.size() < limit) {
    // Finds the frame's end from its headers without decoding it, so a frame that is cut short
    // fails here even after earlier ones were decoded.
    const std::size_t frame = ZSTD_findFrameCompressedSize(body.data() + pos, body.size() - pos);
    if (ZSTD_isError(frame)) return Errf("zstd decode: {}", ZSTD_getErrorName(frame));
    TRY(decoder.frame(body.subspan(pos, frame), out, limit));
    pos += frame;
  }
  // Frames with empty contents are valid but add nothing; a body of only such frames ends here.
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
      // Removes only the room added for this read; bytes from earlier reads stay in `out`.
      out.resize(have);
      return Unexpected(std::move(n).error());
    }
    // A source may give less than was asked for, so the buffer shrinks to what arrived; only a
    // read of zero bytes means the end.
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
