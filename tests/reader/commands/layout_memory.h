#pragma once
// A fake game's layout read inside the test process: the readable regions
// that the layout's bytes need, zero-filled, with the bytes in place. Reads
// of the inaccessible gap or beyond a region fail as the game's would.
#include <memory>

#include "fake_game/layout.h"
#include "reader/fake_memory.h"

namespace qm::reader::test {

inline std::unique_ptr<qm::test::FakeMemory> layout_memory(const fake_game::Layout& layout) {
  constexpr std::uint64_t kLargestMapped = 8u << 20;  // the sparse heap stays out
  auto memory = std::make_unique<qm::test::FakeMemory>();
  for (const fake_game::RegionShape& region : layout.all_regions())
    if ((region.prot & fake_game::kProtRead) && region.size <= kLargestMapped) memory->map(region.address, region.size);
  for (const fake_game::Layout::Block& block : layout.blocks()) memory->write(block.address, block.bytes);
  return memory;
}

}  // namespace qm::reader::test
