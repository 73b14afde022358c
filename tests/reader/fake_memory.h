#pragma once
// Crafted game memory inside the test process: regions of bytes at chosen
// addresses, read through the same interface as the game's memory. A read
// that leaves its region fails like a read of an unmapped page.
#include <cstdlib>
#include <cstring>
#include <map>
#include <span>
#include <vector>

#include "reader/memory/memory_read.h"

namespace qm::test {

class FakeMemory : public reader::MemoryRead {
 public:
  // Maps `size` zero bytes at `base`.
  void map(std::uint64_t base, std::size_t size) { regions_[base].assign(size, 0); }

  void put_u32(std::uint64_t address, std::uint32_t value) { put(address, &value, 4); }
  void put_u64(std::uint64_t address, std::uint64_t value) { put(address, &value, 8); }
  void write(std::uint64_t address, std::span<const std::uint8_t> bytes) { put(address, bytes.data(), bytes.size()); }

  std::uint64_t reads() const override { return reads_; }

 protected:
  reader::ReadResult<void> read_raw(std::uint64_t address, std::span<std::uint8_t> out) override {
    ++reads_;
    const std::vector<std::uint8_t>* bytes = region_at(address, out.size());
    if (bytes == nullptr) return std::unexpected(reader::ReaderError::read_failed(address, out.size()));
    std::memcpy(out.data(), bytes->data() + (address - base_of(address)), out.size());
    return {};
  }

 private:
  std::uint64_t base_of(std::uint64_t address) const { return std::prev(regions_.upper_bound(address))->first; }

  const std::vector<std::uint8_t>* region_at(std::uint64_t address, std::size_t size) const {
    auto it = regions_.upper_bound(address);
    if (it == regions_.begin()) return nullptr;
    --it;
    if (address - it->first + size > it->second.size()) return nullptr;
    return &it->second;
  }

  void put(std::uint64_t address, const void* value, std::size_t size) {
    if (region_at(address, size) == nullptr) std::abort();  // a broken fixture, not a finding
    auto it = std::prev(regions_.upper_bound(address));
    std::memcpy(it->second.data() + (address - it->first), value, size);
  }

  std::map<std::uint64_t, std::vector<std::uint8_t>> regions_;
  std::uint64_t reads_ = 0;
};

}  // namespace qm::test
