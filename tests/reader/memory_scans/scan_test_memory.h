#pragma once
// Memory made in the test that several scan workers may read at once:
// blocks of bytes at chosen addresses; a read leaving its block fails, as
// a short read of the game's memory does.
#include <atomic>
#include <cstring>
#include <map>
#include <vector>

#include "reader/memory/memory_read.h"

namespace qm::test {

class ScanTestMemory : public reader::MemoryRead {
 public:
  std::vector<std::uint8_t>& map(std::uint64_t base, std::size_t size) {
    auto& block = blocks_[base];
    block.assign(size, 0);
    return block;
  }
  void put(std::uint64_t address, const void* bytes, std::size_t size) {
    auto it = std::prev(blocks_.upper_bound(address));
    std::memcpy(it->second.data() + (address - it->first), bytes, size);
  }
  void put_u32(std::uint64_t address, std::uint32_t value) { put(address, &value, 4); }
  void put_u64(std::uint64_t address, std::uint64_t value) { put(address, &value, 8); }

  std::uint64_t reads() const override { return reads_.load(); }

 protected:
  reader::ReadResult<void> read_raw(std::uint64_t address, std::span<std::uint8_t> out) override {
    reads_.fetch_add(1);
    auto it = blocks_.upper_bound(address);
    if (it != blocks_.begin()) {
      --it;
      if (address - it->first + out.size() <= it->second.size()) {
        std::memcpy(out.data(), it->second.data() + (address - it->first), out.size());
        return {};
      }
    }
    return std::unexpected(reader::ReaderError::read_failed(address, out.size()));
  }

 private:
  std::map<std::uint64_t, std::vector<std::uint8_t>> blocks_;
  std::atomic<std::uint64_t> reads_{0};
};

}  // namespace qm::test
