#pragma once
// Game memory as one console command sees it: a snapshot in which every
// piece is read once. A vector of a thousand embedded objects shares its
// type records and schema texts between the elements, so only the first
// element pays for them, and each element's own bytes arrive in one read.
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "reader/core/module_image.h"
#include "reader/memory/memory_read.h"

namespace qm::reader {

class ReadMemo final : public MemoryRead {
 public:
  explicit ReadMemo(MemoryRead& game) : game_(game) {}

  // Reads [address, address + size) as one block; later reads inside it
  // cost nothing. A new block replaces the previous one.
  void prefetch(std::uint64_t address, std::size_t size);

  std::uint64_t reads() const override { return game_.reads(); }
  void count_past_cap(const CountCap& cap, std::uint64_t count) override { game_.count_past_cap(cap, count); }

 protected:
  ReadResult<void> read_raw(std::uint64_t address, std::span<std::uint8_t> out) override;

 private:
  // Past this many remembered bytes, reads go straight to the game.
  static constexpr std::size_t kMemoBytesMax = 4u << 20;

  MemoryRead& game_;
  std::optional<ModuleImage> block_;
  std::map<std::pair<std::uint64_t, std::size_t>, std::optional<std::vector<std::uint8_t>>> memo_;
  std::size_t memo_bytes_ = 0;
};

}  // namespace qm::reader
