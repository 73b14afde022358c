#include "reader/replay/bzip2_blocks.h"

#include <array>
#include <optional>
#include <string_view>
#include <cstring>

#include <fmt/format.h>

namespace qm::reader {
namespace {

// For each byte value, the bit offsets s (as bits of a mask) at which a
// magic starting in the byte before would put that value in the byte after
// its start: only there is the whole 48-bit comparison made.
constexpr std::array<std::uint8_t, 256> second_byte_shifts() {
  std::array<std::uint8_t, 256> table{};
  for (std::uint64_t magic : {kBzip2BlockMagic, kBzip2EndMagic}) {
    for (unsigned shift = 0; shift < 8; ++shift) table[(magic >> (32 + shift)) & 0xFF] |= 1u << shift;
  }
  return table;
}
constexpr std::array<std::uint8_t, 256> kSecondByteShifts = second_byte_shifts();

constexpr std::size_t kOutputStep = 1u << 20;

// A stream header and one tiny block whose length leaves the next block on
// a chosen bit of its byte: put before a block's bytes as they stand in the
// file, it lets libbz2 take the block's bits exactly as the file holds them,
// to the file's last byte, with nothing moved or padded. The tiny block's
// bytes come out first and are dropped.
struct BlockPrefix {
  ByteBuffer bytes;   // the last byte's low bits belong to the block after
  std::size_t skip = 0;
};

// Small inputs whose one block has each length modulo 8 (found by trial);
// the lengths are measured again here, from what libbz2 makes of them.
constexpr std::string_view kTinyInputs[] = {
    "\xa0\xa0\xa0\xa0", "\x3b\xb8\x3b\x3b\x9e", "\xff\x53\x4b\x4b\x4b\xff", "\x01",
    "\x27\x9e", "\xe7\xe7\xe7", "\x74\x2e\x74", "\xb4\xb4\x8c\x39",
    "\x00\x41\x00\x41", "\x00\x00\x41\x00\x42", "\x00", "\x00\x41", "\x00\x00\x00", "\x00\x00\x41",
    "\x00\x00\x41\x42"};

std::array<std::optional<BlockPrefix>, 8> block_prefixes_make() {
  std::array<std::optional<BlockPrefix>, 8> prefixes;
  for (std::string_view input : kTinyInputs) {
    char compressed[256];
    unsigned size = sizeof compressed;
    if (BZ2_bzBuffToBuffCompress(compressed, &size, const_cast<char*>(input.data()), static_cast<unsigned>(input.size()),
                                 9, 0, 0) != BZ_OK)
      continue;
    const std::span<const std::uint8_t> stream(reinterpret_cast<const std::uint8_t*>(compressed), size);
    std::vector<Bzip2Magic> magics;
    bzip2_magics_find(stream, 0, stream.size(), 0, magics);
    if (magics.size() != 2 || magics[0].bit != 32 || magics[1].kind != Bzip2MagicKind::end) continue;
    const std::uint64_t end = magics[1].bit;  // the tiny block ends where the stream's end begins
    auto& prefix = prefixes[end % 8];
    if (prefix) continue;
    prefix.emplace();
    prefix->bytes.assign(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>((end + 7) / 8));
    prefix->skip = input.size();
  }
  return prefixes;
}

const std::array<std::optional<BlockPrefix>, 8>& block_prefixes() {
  static const auto prefixes = block_prefixes_make();
  return prefixes;
}

}  // namespace

std::string bzip2_error_text(int code) {
  switch (code) {
    case BZ_DATA_ERROR: return "bzip2: data integrity error";
    case BZ_DATA_ERROR_MAGIC: return "bzip2: not bzip2 data";
    case BZ_MEM_ERROR: return "bzip2: out of memory";
    case BZ_PARAM_ERROR: return "bzip2: parameter error";
    default: return fmt::format("bzip2: error {}", code);
  }
}

std::uint64_t bzip2_bits_at(std::span<const std::uint8_t> data, std::uint64_t bit, unsigned count) {
  const std::size_t first = bit / 8;
  std::uint64_t window = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    window = (window << 8) | (first + i < data.size() ? data[first + i] : 0u);
  }
  return (window << (bit % 8)) >> (64 - count);
}

void bzip2_magics_find(std::span<const std::uint8_t> data, std::size_t from, std::size_t to, std::uint64_t first_bit,
                       std::vector<Bzip2Magic>& out) {
  const std::uint64_t bits = std::uint64_t{data.size()} * 8;
  for (std::size_t at = from; at < to && at + 1 < data.size(); ++at) {
    unsigned shifts = kSecondByteShifts[data[at + 1]];
    while (shifts != 0) {
      const unsigned shift = static_cast<unsigned>(__builtin_ctz(shifts));
      shifts &= shifts - 1;
      const std::uint64_t bit = std::uint64_t{at} * 8 + shift;
      if (bit + kBzip2MagicBits > bits) break;
      const std::uint64_t value = bzip2_bits_at(data, bit, kBzip2MagicBits);
      if (value == kBzip2BlockMagic) out.push_back({first_bit + bit, Bzip2MagicKind::block});
      if (value == kBzip2EndMagic) out.push_back({first_bit + bit, Bzip2MagicKind::end});
    }
  }
}

void bzip2_bits_copy(std::span<const std::uint8_t> data, std::uint64_t bit, std::uint64_t count, ByteBuffer& out) {
  const std::size_t bytes = (count + 7) / 8;
  const std::size_t start = out.size();
  out.resize(start + bytes);
  std::uint8_t* to = out.data() + start;
  const std::size_t first = bit / 8;
  const unsigned shift = bit % 8;
  auto at = [&](std::size_t i) -> unsigned { return first + i < data.size() ? data[first + i] : 0u; };
  if (shift == 0) {
    const std::size_t have = first < data.size() ? std::min(bytes, data.size() - first) : 0;
    std::memcpy(to, data.data() + first, have);
    std::memset(to + have, 0, bytes - have);
  } else {
    for (std::size_t i = 0; i < bytes; ++i) to[i] = static_cast<std::uint8_t>((at(i) << shift) | (at(i + 1) >> (8 - shift)));
  }
  if (count % 8 != 0) to[bytes - 1] &= static_cast<std::uint8_t>(0xFF00u >> (count % 8));
}

Bzip2BlockDecode::Bzip2BlockDecode(ByteBuffer bytes, unsigned first_bit, std::uint64_t bit_count, char level)
    : bytes_(std::move(bytes)), first_bit_(first_bit), bit_count_(bit_count), level_(level) {}

Bzip2BlockDecode::~Bzip2BlockDecode() {
  if (open_) BZ2_bzDecompressEnd(&bz_);
}

bool Bzip2BlockDecode::decode(ByteBuffer& out, std::size_t limit) {
  if (ended_) return true;
  auto finish = [&](Bzip2BlockEnd end, int code) {
    end_ = end;
    code_ = code;
    ended_ = true;
    if (open_) BZ2_bzDecompressEnd(&bz_);
    open_ = false;
    stream_ = {};
    return true;
  };
  if (!open_) {
    // A stream of this one block: a header, the block from its magic on, and
    // no end: after the block libbz2 waits for a next header that never
    // comes, which says the block was whole.
    if (const auto& prefix = block_prefixes()[first_bit_]) {
      stream_ = prefix->bytes;
      stream_[3] = static_cast<std::uint8_t>(level_);
      skip_ = prefix->skip;
      const std::size_t bytes = (first_bit_ + bit_count_ + 7) / 8;
      if (first_bit_ != 0) {
        const auto ours = static_cast<std::uint8_t>(0xFFu >> first_bit_);
        stream_.back() = static_cast<std::uint8_t>((stream_.back() & ~ours) | (bytes_[0] & ours));
        stream_.insert(stream_.end(), bytes_.begin() + 1, bytes_.begin() + static_cast<std::ptrdiff_t>(bytes));
      } else {
        stream_.insert(stream_.end(), bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(bytes));
      }
    } else {
      // No tiny block for this bit: the block's bits are moved to start on
      // a byte, the spare bits of the last byte 0.
      const char header[4] = {'B', 'Z', 'h', level_};
      stream_.assign(header, header + 4);
      bzip2_bits_copy(bytes_, first_bit_, bit_count_, stream_);
    }
    bytes_ = {};
    if (const int rc = BZ2_bzDecompressInit(&bz_, 0, 0); rc != BZ_OK) return finish(Bzip2BlockEnd::damaged, rc);
    open_ = true;
    bz_.next_in = reinterpret_cast<char*>(stream_.data());
    bz_.avail_in = static_cast<unsigned>(stream_.size());
  }
  while (out.size() < limit) {
    const std::size_t before = out.size();
    const std::size_t room = std::min(limit - before, kOutputStep);
    out.resize(before + room);
    bz_.next_out = reinterpret_cast<char*>(out.data() + before);
    bz_.avail_out = static_cast<unsigned>(room);
    const int rc = BZ2_bzDecompress(&bz_);
    out.resize(before + (room - bz_.avail_out));
    if (skip_ > 0) {
      const std::size_t dropped = std::min(skip_, out.size() - before);
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(before), out.begin() + static_cast<std::ptrdiff_t>(before + dropped));
      skip_ -= dropped;
    }
    if (out.size() > before) produced_ = true;
    if (rc == BZ_STREAM_END) return finish(Bzip2BlockEnd::whole, BZ_OK);
    if (rc != BZ_OK) return finish(Bzip2BlockEnd::damaged, rc);
    // Room left over and input gone: libbz2 waits for bits. A block yields
    // its bytes only once decoded whole, and checks them before it reads on,
    // so having yielded any means the block ended well.
    if (bz_.avail_out > 0 && bz_.avail_in == 0) return finish(produced_ ? Bzip2BlockEnd::whole : Bzip2BlockEnd::cut, BZ_OK);
  }
  return false;
}

}  // namespace qm::reader
