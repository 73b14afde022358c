/*
 * Compresses and decompresses whole buffers in memory with zlib. Compression sizes its output once
 * from zlib's upper bound and makes a single deflate call; decompression does not know the final
 * size, so it grows its output step by step up to the caller's ceiling. Each function owns its
 * stream and ends it on every return after a successful init.
 */
#include "reader/metadata/gzip.h"

#include <zlib.h>

#include <algorithm>

namespace qm::reader {
namespace {

// zlib's window bits plus 16 ask for the gzip wrapper; its header then has
// no name and a zero time.
constexpr int kGzipWindow = 15 + 16;
constexpr std::size_t kChunk = 64 * 1024;

std::string zlib_text(const z_stream& stream, int rc) {
  if (stream.msg != nullptr) return stream.msg;
  return zError(rc);
}

}  // namespace

Result<std::vector<std::uint8_t>> gzip_compress(std::span<const std::uint8_t> data, int level) {
  z_stream stream{};
  if (const int rc = deflateInit2(&stream, level, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY); rc != Z_OK)
    return Errf("gzip: {}", zError(rc));
  // The bound depends on the stream's settings, so it is asked for after the init.
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  // The count and the error text are taken before deflateEnd releases the stream's state.
  const std::size_t written = stream.total_out;
  std::string error = rc == Z_STREAM_END ? std::string() : zlib_text(stream, rc);
  deflateEnd(&stream);
  if (!error.empty()) return Errf("gzip: {}", error);
  out.resize(written);
  return out;
}

Result<std::vector<std::uint8_t>> gzip_decompress(std::span<const std::uint8_t> data, std::size_t max_out) {
  z_stream stream{};
  if (const int rc = inflateInit2(&stream, kGzipWindow); rc != Z_OK) return Errf("gunzip: {}", zError(rc));
  std::vector<std::uint8_t> out;
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (out.size() >= max_out) {
      inflateEnd(&stream);
      return Err("gunzip: output too large");
    }
    const std::size_t start = out.size();
    // Doubles the buffer after the first chunk: 64 KiB, 128 KiB, 256 KiB and so on, with the last
    // step cut to what max_out leaves.
    const std::size_t grow = std::min(max_out - start, std::max(kChunk, start));
    out.resize(start + grow);
    stream.next_out = out.data() + start;
    stream.avail_out = static_cast<uInt>(grow);
    rc = inflate(&stream, Z_NO_FLUSH);
    out.resize(start + grow - stream.avail_out);
    // A cut stream first gives Z_OK for the bytes it had; the next call can make no progress and
    // ends the loop here.
    if (rc == Z_BUF_ERROR && stream.avail_in == 0) break;  // input ended inside the stream
    if (rc == Z_BUF_ERROR) rc = Z_OK;
  }
  std::string error;
  if (rc == Z_BUF_ERROR || rc == Z_OK) error = "unexpected end of stream";
  else if (rc != Z_STREAM_END) error = zlib_text(stream, rc);
  inflateEnd(&stream);
  if (!error.empty()) return Errf("gunzip: {}", error);
  return out;
}

}  // namespace qm::reader
