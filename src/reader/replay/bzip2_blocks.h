#pragma once
// The pieces of a bzip2 stream that can be decoded apart: every block starts
// with a 48-bit magic at any bit offset and depends on nothing before it but
// the stream's block size, so its bits, put behind a stream header of their
// own, are a stream libbz2 decodes on its own.
#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "reader/replay/byte_source.h"

namespace qm::reader {

inline constexpr std::uint64_t kBzip2BlockMagic = 0x314159265359;
inline constexpr std::uint64_t kBzip2EndMagic = 0x177245385090;
inline constexpr unsigned kBzip2MagicBits = 48;

enum class Bzip2MagicKind : std::uint8_t { block, end };

struct Bzip2Magic {
  std::uint64_t bit = 0;  // from the first bit of the data, bits taken most significant first
  Bzip2MagicKind kind = Bzip2MagicKind::block;
};

// `count` bits (at most 57) from bit `bit` of `data`, most significant
// first; bits past the end read as 0.
std::uint64_t bzip2_bits_at(std::span<const std::uint8_t> data, std::uint64_t bit, unsigned count);

// Every magic that starts in the bytes [from, to) of `data` and lies whole
// in it, in order. `first_bit` is the bit number of data[0].
void bzip2_magics_find(std::span<const std::uint8_t> data, std::size_t from, std::size_t to, std::uint64_t first_bit,
                       std::vector<Bzip2Magic>& out);

// `count` bits from bit `bit` of `data`, appended to `out` moved to start
// on a byte, the last byte's spare bits 0.
void bzip2_bits_copy(std::span<const std::uint8_t> data, std::uint64_t bit, std::uint64_t count, ByteBuffer& out);

// The block's decode: how it ended.
enum class Bzip2BlockEnd : std::uint8_t {
  whole,       // its bytes all out and its check passed
  cut,         // its bits ran out before its end
  damaged,     // libbz2 refused it (`code`)
};

// One block behind a stream header of its own, decoded in steps: a worker
// takes the first part of its output, the reader of the stream the rest.
class Bzip2BlockDecode {
 public:
  // The block is `bit_count` bits from bit `first_bit` (0 to 7) of `bytes`;
  // `level` is its stream's block size ('1' to '9'). The bits are moved
  // into place by the first decode, on the thread that decodes.
  Bzip2BlockDecode(ByteBuffer bytes, unsigned first_bit, std::uint64_t bit_count, char level);
  ~Bzip2BlockDecode();
  Bzip2BlockDecode(const Bzip2BlockDecode&) = delete;
  Bzip2BlockDecode& operator=(const Bzip2BlockDecode&) = delete;

  // Appends output to `out` until the block's end or until `out` holds
  // `limit` bytes; true once the block has ended.
  bool decode(ByteBuffer& out, std::size_t limit);
  bool ended() const { return ended_; }
  Bzip2BlockEnd end() const { return end_; }
  int code() const { return code_; }

 private:
  ByteBuffer bytes_;
  unsigned first_bit_;
  std::uint64_t bit_count_;
  char level_;
  ByteBuffer stream_;  // header and block
  std::size_t skip_ = 0;  // bytes of output before the block's own
  bz_stream bz_{};
  bool open_ = false;
  bool ended_ = false;
  bool produced_ = false;
  Bzip2BlockEnd end_ = Bzip2BlockEnd::whole;
  int code_ = BZ_OK;
};

// "bzip2: data integrity error" and the like for a libbz2 result.
std::string bzip2_error_text(int code);

// The combined check of a stream after one more block.
inline std::uint32_t bzip2_combined_crc(std::uint32_t combined, std::uint32_t block_crc) {
  return ((combined << 1) | (combined >> 31)) ^ block_crc;
}

}  // namespace qm::reader
