// bzip2 decoded block by block on several threads, held to the one-thread
// decoder: the same bytes and the same ending over whole, concatenated, cut,
// damaged and trailing-garbage streams.
#include <gtest/gtest.h>

#include <random>

#include "demo_writer.h"
#include "reader/replay/bzip2_blocks.h"
#include "reader/replay/decompress.h"

namespace qm::reader {
namespace {

using fixture::ByteVec;

// Compresses about 3:1 over several blocks at the smallest block size.
ByteVec text_like(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  ByteVec out(size);
  for (auto& byte : out) byte = random() % 4 == 0 ? static_cast<std::uint8_t>(random()) : 'a' + random() % 4;
  return out;
}

ByteVec cat(ByteVec a, const ByteVec& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

ByteVec first(const ByteVec& bytes, std::size_t n) { return ByteVec(bytes.begin(), bytes.begin() + static_cast<long>(n)); }

// Serves `bytes`, then fails with `error` when one is given.
class CutSource : public ByteSource {
 public:
  CutSource(const ByteVec& bytes, std::string error = {}) : bytes_(bytes), error_(std::move(error)) {}
  Result<std::size_t> read(std::uint8_t* out, std::size_t max) override {
    const std::size_t n = std::min({max, bytes_.size() - at_, std::size_t{50000}});
    if (n == 0 && !error_.empty()) return Err(error_);
    std::copy_n(bytes_.begin() + static_cast<long>(at_), n, out);
    at_ += n;
    return n;
  }

 private:
  const ByteVec& bytes_;
  std::string error_;
  std::size_t at_ = 0;
};

struct Decoded {
  ByteVec bytes;
  std::string ending;  // "end" or the error
};

Decoded decode_all(const ByteVec& compressed, unsigned decoders, const std::string& input_error = {}) {
  CutSource input(compressed, input_error);
  auto source = bzip2_source(input, decoders);
  Decoded decoded;
  // Reads of odd sizes, as a buffered reader's refills and short reads mix.
  const std::size_t sizes[] = {1, 7, 4096, 1u << 20, 65536};
  for (std::size_t i = 0;; ++i) {
    ByteVec chunk(sizes[i % 5]);
    auto n = source->read(chunk.data(), chunk.size());
    if (!n) {
      decoded.ending = n.error();
      return decoded;
    }
    if (*n == 0) {
      decoded.ending = "end";
      return decoded;
    }
    decoded.bytes.insert(decoded.bytes.end(), chunk.begin(), chunk.begin() + static_cast<long>(*n));
  }
}

std::vector<Bzip2Magic> magics_in(const ByteVec& data) {
  std::vector<Bzip2Magic> found;
  bzip2_magics_find(data, 0, data.size(), 0, found);
  return found;
}

TEST(Bzip2Blocks, MagicsAreFoundAtEveryBitOffset) {
  ByteVec data = fixture::noise(4000, 3);
  std::vector<std::uint64_t> planted;
  for (unsigned shift = 0; shift < 8; ++shift) {
    const std::uint64_t bit = 8 * (100 + 450 * shift) + shift;
    const std::uint64_t magic = shift % 2 ? kBzip2EndMagic : kBzip2BlockMagic;
    for (unsigned i = 0; i < 48; ++i) {
      const std::uint64_t at = bit + i;
      const auto mask = static_cast<std::uint8_t>(0x80u >> (at % 8));
      if ((magic >> (47 - i)) & 1) data[at / 8] |= mask; else data[at / 8] &= static_cast<std::uint8_t>(~mask);
    }
    planted.push_back(bit);
  }
  // The last one ends on the last bit of the data.
  data.resize((planted.back() + 48 + 7) / 8);
  std::vector<std::uint64_t> found;
  for (const Bzip2Magic& magic : magics_in(data)) {
    EXPECT_EQ(magic.kind, (magic.bit % 8) % 2 ? Bzip2MagicKind::end : Bzip2MagicKind::block) << magic.bit;
    found.push_back(magic.bit);
  }
  EXPECT_EQ(found, planted);
}

TEST(Bzip2Blocks, ABlockAloneIsWholeCutOrDamaged) {
  const ByteVec plain = text_like(250000, 1);
  const ByteVec compressed = fixture::bzip2_compress(plain, 1);
  const auto magics = magics_in(compressed);
  ASSERT_GE(magics.size(), 3u);  // three blocks and the end
  auto decode = [&](const ByteVec& bytes, std::uint64_t count, unsigned first_bit) {
    Bzip2BlockDecode block(ByteBuffer(bytes.begin(), bytes.end()), first_bit, count, '1');
    ByteVec all;
    for (bool ended = false; !ended;) {
      ByteBuffer out;
      ended = block.decode(out, 30000);
      all.insert(all.end(), out.begin(), out.end());
    }
    return std::pair(block.end(), all);
  };
  auto block = [&](std::size_t i) {
    return ByteVec(compressed.begin() + static_cast<long>(magics[i].bit / 8),
                   compressed.begin() + static_cast<long>((magics[i + 1].bit + 7) / 8));
  };
  auto bits = [&](std::size_t i) { return magics[i + 1].bit - magics[i].bit; };
  // The first two blocks, each alone, give the first bytes of the data.
  auto [end0, out0] = decode(block(0), bits(0), magics[0].bit % 8);
  auto [end1, out1] = decode(block(1), bits(1), magics[1].bit % 8);
  EXPECT_EQ(end0, Bzip2BlockEnd::whole);
  EXPECT_EQ(end1, Bzip2BlockEnd::whole);
  EXPECT_GT(out1.size(), 90000u);
  EXPECT_TRUE(cat(out0, out1) == first(plain, out0.size() + out1.size()));
  // The same block starting at each bit of a byte, the bits before it set.
  ByteBuffer aligned;
  const ByteVec second = block(1);
  bzip2_bits_copy(second, magics[1].bit % 8, bits(1), aligned);
  for (unsigned shift = 0; shift < 8; ++shift) {
    ByteVec moved((shift + bits(1) + 7) / 8, 0xFF);
    for (std::uint64_t i = 0; i < bits(1); ++i) {
      const std::uint64_t at = shift + i;
      const auto mask = static_cast<std::uint8_t>(0x80u >> (at % 8));
      if (!((aligned[i / 8] >> (7 - i % 8)) & 1)) moved[at / 8] &= static_cast<std::uint8_t>(~mask);
    }
    auto [end, out] = decode(moved, bits(1), shift);
    EXPECT_EQ(end, Bzip2BlockEnd::whole) << shift;
    EXPECT_TRUE(out == out1) << shift;
  }
  EXPECT_EQ(decode(block(1), bits(1) - 300, magics[1].bit % 8).first, Bzip2BlockEnd::cut);
  ByteVec damaged = block(1);
  damaged[damaged.size() / 2] ^= 0x10;
  EXPECT_EQ(decode(damaged, bits(1), magics[1].bit % 8).first, Bzip2BlockEnd::damaged);
}

TEST(ParallelBzip2, GivesTheOneThreadDecodersBytesAndEnding) {
  const ByteVec blocks = fixture::bzip2_compress(text_like(250000, 2), 1);
  const ByteVec large = fixture::bzip2_compress(text_like(950000, 3), 9);
  const ByteVec small = fixture::bzip2_compress(ByteVec{'h', 'i'}, 5);
  // A stream of no blocks: its header and its end, whose check is 0.
  const ByteVec empty = {'B', 'Z', 'h', '9', 0x17, 0x72, 0x45, 0x38, 0x50, 0x90, 0, 0, 0, 0};
  ByteVec bad_end = blocks;  // the stream's combined check no longer holds
  bad_end[(magics_in(blocks).back().bit + 60) / 8] ^= 0x01;
  ByteVec bad_block = blocks;
  bad_block[bad_block.size() / 2] ^= 0x40;

  std::vector<std::pair<std::string, ByteVec>> cases = {
      {"blocks", blocks},
      {"large blocks", large},
      {"small", small},
      {"no blocks", empty},
      {"streams of two sizes", cat(cat(blocks, small), large)},
      {"a stream without blocks between", cat(cat(small, empty), small)},
      {"trailing garbage", cat(blocks, ByteVec{'h', 'e', 'l', 'l', 'o'})},
      {"trailing zeros", cat(blocks, ByteVec(100, 0))},
      {"trailing BZ", cat(blocks, ByteVec{'B', 'Z'})},
      {"trailing header", cat(blocks, ByteVec{'B', 'Z', 'h', '9'})},
      {"trailing header then garbage", cat(blocks, ByteVec{'B', 'Z', 'h', '9', 1, 2, 3, 4, 5, 6, 7, 8})},
      {"bad combined check", bad_end},
      {"bad block", bad_block},
      {"empty input", {}},
      {"BZ", {'B', 'Z'}},
      {"not bzip2", {'P', 'K', 3, 4, 0, 0, 0, 0}},
      {"size digit 0", {'B', 'Z', 'h', '0', 0x31, 0x41}},
  };
  // Cut at every tenth, in the last bytes (the end's check, the end magic)
  // and in the first (header, first magic).
  for (std::size_t n = 1; n < 12; ++n) cases.push_back({"first " + std::to_string(n), first(blocks, n)});
  for (std::size_t n = 1; n < 10; ++n) cases.push_back({"tenths " + std::to_string(n), first(blocks, blocks.size() * n / 10)});
  for (std::size_t n = 1; n < 14; ++n) cases.push_back({"less " + std::to_string(n), first(blocks, blocks.size() - n)});

  for (const auto& [name, compressed] : cases) {
    const Decoded serial = decode_all(compressed, 0);
    for (unsigned decoders : {1u, 4u}) {
      const Decoded parallel = decode_all(compressed, decoders);
      EXPECT_EQ(parallel.ending, serial.ending) << name << " on " << decoders;
      if (name == "bad block" || name == "bad combined check") {
        // A check that fails in the call that yields a block's last bytes
        // makes the one-thread decoder keep back all that call held; every
        // byte before it stands the same.
        ASSERT_GE(parallel.bytes.size(), serial.bytes.size()) << decoders;
        EXPECT_TRUE(std::equal(serial.bytes.begin(), serial.bytes.end(), parallel.bytes.begin())) << decoders;
      } else {
        EXPECT_TRUE(parallel.bytes == serial.bytes) << name << " on " << decoders << ": " << parallel.bytes.size()
                                                    << " bytes against " << serial.bytes.size();
      }
    }
  }
}

TEST(ParallelBzip2, ATransportFailureComesAfterTheBlocksBeforeIt) {
  const ByteVec blocks = fixture::bzip2_compress(text_like(250000, 4), 1);
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, blocks.size() / 2, blocks.size() - 5, blocks.size()}) {
    const ByteVec part = first(blocks, cut);
    const Decoded serial = decode_all(part, 0, "connection dropped");
    const Decoded parallel = decode_all(part, 3, "connection dropped");
    EXPECT_EQ(parallel.ending, serial.ending) << cut;
    EXPECT_TRUE(parallel.bytes == serial.bytes) << cut;
  }
}

}  // namespace
}  // namespace qm::reader
