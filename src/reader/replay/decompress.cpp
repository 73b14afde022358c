#include "reader/replay/decompress.h"

#include <bzlib.h>
#include <snappy.h>
// The frame-header parser sits in the advanced part of the zstd API.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <fmt/format.h>

#include "reader/replay/bzip2_blocks.h"
#include "reader/replay/bzip2_parallel.h"
#include "platform/proc_info.h"

namespace qm::reader {
namespace {

constexpr std::size_t kInputChunk = 64 * 1024;

class Bzip2Source : public ByteSource {
 public:
  explicit Bzip2Source(ByteSource& compressed) : compressed_(compressed), input_(kInputChunk) {}
  ~Bzip2Source() override {
    if (open_) BZ2_bzDecompressEnd(&stream_);
  }

  Result<std::size_t> read(std::uint8_t* out, std::size_t max) override {
    if (max == 0 || finished_) return 0;
    while (true) {
      if (stream_.avail_in == 0 && !input_done_) {
        const std::size_t n = TRY(compressed_.read(input_.data(), input_.size()));
        input_done_ = n == 0;
        stream_.next_in = reinterpret_cast<char*>(input_.data());
        stream_.avail_in = static_cast<unsigned>(n);
      }
      if (!open_) {
        if (stream_.avail_in == 0) {
          // Between streams the input may end cleanly; before the first one it may not.
          if (started_) {
            finished_ = true;
            return 0;
          }
          return Err("bzip2: unexpected end of stream");
        }
        after_stream_ = started_;
        if (const int rc = BZ2_bzDecompressInit(&stream_, 0, 0); rc != BZ_OK) return Err(bzip2_error_text(rc));
        open_ = true;
        started_ = true;
      }
      stream_.next_out = reinterpret_cast<char*>(out);
      stream_.avail_out = static_cast<unsigned>(std::min<std::size_t>(max, 1u << 30));
      const int rc = BZ2_bzDecompress(&stream_);
      const std::size_t produced = static_cast<std::size_t>(reinterpret_cast<std::uint8_t*>(stream_.next_out) - out);
      if (rc == BZ_STREAM_END) {
        BZ2_bzDecompressEnd(&stream_);
        open_ = false;
      } else if (rc == BZ_DATA_ERROR_MAGIC && after_stream_) {
        // Bytes after a complete stream that start no new one are ignored, as
        // bunzip2 ignores trailing garbage.
        finished_ = true;
        return produced;
      } else if (rc != BZ_OK) {
        return Err(bzip2_error_text(rc));
      } else if (produced == 0 && stream_.avail_in == 0 && input_done_) {
        return Err("bzip2: unexpected end of stream");
      }
      if (produced > 0) return produced;
    }
  }

 private:
  ByteSource& compressed_;
  std::vector<std::uint8_t> input_;
  bz_stream stream_{};
  bool open_ = false;
  bool started_ = false;
  bool after_stream_ = false;  // the stream being read follows a complete one
  bool input_done_ = false;
  bool finished_ = false;
};

class ZstdSource : public ByteSource {
 public:
  explicit ZstdSource(ByteSource& compressed) : compressed_(compressed), context_(ZSTD_createDStream()) {
    // The window a frame may ask for is what the decoder allocates: keep it
    // at the format's usual ceiling (128 MiB) whatever a header claims.
    if (context_ != nullptr) ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, 27);
  }
  ~ZstdSource() override { ZSTD_freeDStream(context_); }

  // Takes input until the first frame's header is complete and valid.
  Result<void> read_frame_header() {
    if (context_ == nullptr) return Err("zstd decode: out of memory");
    while (true) {
      ZSTD_frameHeader header;
      const std::size_t rc = ZSTD_getFrameHeader(&header, held_.data(), held_.size());
      if (ZSTD_isError(rc)) return Errf("zstd decode: {}", ZSTD_getErrorName(rc));
      if (rc == 0) return Ok();
      // rc is the header's whole length so far known; take what is missing.
      std::size_t have = held_.size();
      held_.resize(rc);
      while (have < rc) {
        const std::size_t n = TRY(compressed_.read(held_.data() + have, rc - have));
        if (n == 0) return Err("zstd decode: stream ends inside the frame header");
        have += n;
      }
    }
  }

  Result<std::size_t> read(std::uint8_t* out, std::size_t max) override {
    if (max == 0 || finished_) return 0;
    while (true) {
      if (input_.pos == input_.size && !input_done_) {
        if (!held_.empty()) {
          chunk_ = std::move(held_);
          held_.clear();
        } else {
          chunk_.resize(kInputChunk);
          const std::size_t n = TRY(compressed_.read(chunk_.data(), chunk_.size()));
          chunk_.resize(n);
          input_done_ = n == 0;
        }
        input_ = {chunk_.data(), chunk_.size(), 0};
      }
      ZSTD_outBuffer output{out, max, 0};
      const std::size_t taken_before = input_.pos;
      const std::size_t rc = ZSTD_decompressStream(context_, &output, &input_);
      if (ZSTD_isError(rc)) return Errf("zstd: {}", ZSTD_getErrorName(rc));
      // A call that moved nothing after a frame's end only hints at the next
      // frame's header: the stream may end cleanly there.
      if (input_.pos != taken_before || output.pos > 0) in_frame_ = rc != 0;
      if (output.pos > 0) return output.pos;
      if (input_done_ && input_.pos == input_.size) {
        if (in_frame_) return Err("zstd: unexpected end of stream");
        finished_ = true;
        return 0;
      }
    }
  }

 private:
  ByteSource& compressed_;
  ZSTD_DStream* context_;
  std::vector<std::uint8_t> held_;   // the header bytes taken before the first read
  std::vector<std::uint8_t> chunk_;
  ZSTD_inBuffer input_{nullptr, 0, 0};
  bool input_done_ = false;
  bool in_frame_ = true;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> bzip2_source(ByteSource& compressed, unsigned decoders) {
  if (decoders == 0) return std::make_unique<Bzip2Source>(compressed);
  return bzip2_parallel_source(compressed, decoders);
}

std::unique_ptr<ByteSource> bzip2_source(ByteSource& compressed) {
  // One processor has nothing to share the blocks with: there, decoders
  // beside the reader only cost it (its caches, measured at some 30%).
  const unsigned processors = platform::usable_cpu_count();
  return bzip2_source(compressed, processors > 1 ? processors : 0);
}

Result<std::unique_ptr<ByteSource>> zstd_source(ByteSource& compressed) {
  auto source = std::make_unique<ZstdSource>(compressed);
  TRY(source->read_frame_header());
  return std::unique_ptr<ByteSource>(std::move(source));
}

bool snappy_expand(const std::uint8_t* data, std::size_t size, ByteBuffer& out) {
  if (size == 0) return false;
  const char* compressed = reinterpret_cast<const char*>(data);
  std::size_t length;
  if (!snappy::GetUncompressedLength(compressed, size, &length)) return false;
  // No Snappy element expands more than 64 bytes from 3, so a prefix beyond
  // that ratio cannot be met; checking first spares the allocation.
  if (length > kSnappyBodyMax || length > size * 22 + 64) return false;
  out.resize(length);
  return snappy::RawUncompress(compressed, size, reinterpret_cast<char*>(out.data()));
}

}  // namespace qm::reader
