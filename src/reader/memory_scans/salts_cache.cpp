/*
 * Lists the replies held in the game's resident cache, given the anchor address that the scan
 * memory keeps as an atomic. Each call opens the game anew and takes the count and block address
 * from the header, then visits the 32-byte elements and passes each to the node reader through a
 * local copy. Elements that do not lead to a reply are left out, so the list can be shorter than
 * the count.
 */
#include "reader/memory_scans/salts_cache.h"

#include <array>
#include <cstring>
#include <span>

#include "reader/memory/process_memory.h"
#include "reader/memory_scans/salts.h"
#include "reader/memory_scans/scan_memory.h"

namespace qm::reader {
namespace {

constexpr std::uint64_t kHeaderAt = 20;
constexpr std::uint64_t kElementsAt = 16;
constexpr std::uint64_t kElementStride = 32;
constexpr std::size_t kElementHead = 16;  // the match id and the holder address

// One element as read in a single read of the game: the node reader's look
// at the holder address is answered from the copy, everything behind it
// from the game.
class ElementCopy final : public MemoryRead {
 public:
  ElementCopy(MemoryRead& game, std::uint64_t address) : game_(game), address_(address) {}

  // Must succeed before the copy is used, since match_id() and read_raw() answer from these bytes
  // without checking.
  bool load() { return game_.read_into(address_, bytes_).has_value(); }
  std::uint64_t match_id() const { return value_at<std::uint64_t>(bytes_, 0); }
  std::uint64_t reads() const override { return game_.reads(); }

 protected:
  ReadResult<void> read_raw(std::uint64_t address, std::span<std::uint8_t> out) override {
    // The first test keeps the subtraction from wrapping, and the second wants the whole range
    // inside the copy. The holder address, 8 bytes at offset 8, just fits: 8 + 8 = 16.
    if (address >= address_ && address - address_ + out.size() <= bytes_.size()) {
      std::memcpy(out.data(), bytes_.data() + (address - address_), out.size());
      return {};
    }
    return game_.read_into(address, out);
  }

 private:
  MemoryRead& game_;
  std::uint64_t address_;
  std::array<std::uint8_t, kElementHead> bytes_{};
};

std::optional<SaltsCacheHeader> header_read(MemoryRead& memory, std::uint64_t anchor) {
  std::array<std::uint8_t, 12> bytes{};
  if (!memory.read_into(anchor + kHeaderAt, bytes)) return std::nullopt;
  // The 12 bytes hold the count at 0 and the block address at 4. The mask drops the flag bit, so
  // 0x80000005 counts as 5.
  return SaltsCacheHeader{value_at<std::uint32_t>(bytes, 0) & 0x7FFF'FFFFu, value_at<std::uint64_t>(bytes, 4)};
}

}  // namespace

std::uint64_t salts_cache_anchor_get(const ScanMemory& scans) {
  // Relaxed order is enough for the address itself, but it makes no other write of the storing
  // thread visible.
  return scans.salts_cache_anchor.load(std::memory_order_relaxed);
}

void salts_cache_anchor_forget(ScanMemory& scans) { scans.salts_cache_anchor.store(0, std::memory_order_relaxed); }

std::optional<SaltsCacheHeader> salts_cache_header_read(std::uint32_t pid, std::uint64_t anchor) {
  auto game = game_process_open_for_read(pid);
  if (!game) return std::nullopt;
  return header_read(*game, anchor);
}

std::vector<SaltsCacheElement> salts_cache_elements_read(ScanMemory& scans, std::uint32_t pid,
                                                         std::uint64_t client_base, std::uint64_t anchor,
                                                         std::uint32_t count_max) {
  std::vector<SaltsCacheElement> elements;
  auto game = game_process_open_for_read(pid);
  if (!game) return elements;
  const ImageRange image = scans.client_image(client_base);
  const auto offsets = salts_response_read(*game, image, scans.salts_offsets);
  if (!offsets) return elements;
  const auto header = header_read(*game, anchor);
  // The upper bound also limits the loop below when the anchor no longer leads to a real header.
  if (!header || header->count < 1 || header->count > count_max || header->block == 0) return elements;

  for (std::uint32_t i = 0; i < header->count; ++i) {
    // Element 2 lies at block + 16 + 64 = block + 80. The stride is 64 bits wide, so the product
    // does not wrap at 32 bits.
    const std::uint64_t address = header->block + kElementsAt + kElementStride * i;
    ElementCopy element(*game, address);
    if (!element.load()) continue;
    // Id and holder address come from the same read, so they belong together even if the game
    // rewrites the element meanwhile. Replies are not tested with salts_usable here; that is left
    // to the caller.
    const auto reply = salts_node_read(element, address, *offsets, image);
    if (!reply) continue;
    elements.push_back({element.match_id(), *reply});
  }
  return elements;
}

}  // namespace qm::reader
