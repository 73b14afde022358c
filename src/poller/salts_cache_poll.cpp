#include "poller/salts_cache_poll.h"

#include <array>
#include <unordered_map>

#include "diag/log.h"
#include "reader/reader.h"

namespace qm::poller {
namespace {

constexpr std::string_view kPostmatchTarget = QM_TARGET("reader::postmatch");
constexpr std::uint64_t kHeaderAt = 20;
constexpr std::uint64_t kElementsAt = 16;
constexpr std::uint64_t kElementStride = 32;
constexpr std::size_t kElementHead = 16;  // the match id and the holder address

// One element as read in a single read of the game: the node reader's look
// at the holder address is answered from the copy, everything behind it
// from the game.
class ElementCopy final : public reader::MemoryRead {
 public:
  ElementCopy(reader::MemoryRead& game, std::uint64_t address) : game_(game), address_(address) {}

  bool load() { return game_.read_into(address_, bytes_).has_value(); }
  std::uint64_t match_id() const { return reader::value_at<std::uint64_t>(bytes_, 0); }
  std::uint64_t reads() const override { return game_.reads(); }

 protected:
  reader::ReadResult<void> read_raw(std::uint64_t address, std::span<std::uint8_t> out) override {
    if (address >= address_ && address - address_ + out.size() <= bytes_.size()) {
      std::memcpy(out.data(), bytes_.data() + (address - address_), out.size());
      return {};
    }
    return game_.read_into(address, out);
  }

 private:
  reader::MemoryRead& game_;
  std::uint64_t address_;
  std::array<std::uint8_t, kElementHead> bytes_{};
};

bool kept(const SaltsCacheEntry& entry) {
  return entry.match_id >= kSaltsCacheMatchIdMin && entry.match_id <= kSaltsCacheMatchIdMax &&
         entry.salts.present == 1 && entry.salts.cluster != 0 && entry.salts.metadata_salt != 0;
}

bool salt_under_two_matches(const std::vector<SaltsCacheEntry>& entries) {
  std::unordered_map<std::uint32_t, std::uint64_t> match_of_salt;
  for (const SaltsCacheEntry& entry : entries) {
    auto [at, fresh] = match_of_salt.try_emplace(entry.salts.metadata_salt, entry.match_id);
    if (!fresh && at->second != entry.match_id) return true;
  }
  return false;
}

}  // namespace

std::optional<SaltsCacheHeader> salts_cache_header_read(reader::MemoryRead& memory, std::uint64_t anchor) {
  std::array<std::uint8_t, 12> bytes{};
  if (!memory.read_into(anchor + kHeaderAt, bytes)) return std::nullopt;
  return SaltsCacheHeader{reader::value_at<std::uint32_t>(bytes, 0) & 0x7FFF'FFFFu,
                          reader::value_at<std::uint64_t>(bytes, 4)};
}

std::optional<std::vector<SaltsCacheEntry>> salts_cache_poll(reader::ScanMemory& scans, std::uint32_t pid,
                                                             std::uint64_t client_base, std::uint64_t anchor) {
  std::vector<SaltsCacheEntry> entries;
  auto game = reader::game_process_open_for_read(pid);
  if (!game) return entries;
  const reader::ImageRange image = scans.client_image(client_base);
  const auto offsets = reader::salts_response_read(*game, image, scans.salts_offsets);
  if (!offsets) return entries;
  const auto header = salts_cache_header_read(*game, anchor);
  if (!header || header->count < 1 || header->count > kSaltsCacheCountMax || header->block == 0) return entries;

  for (std::uint32_t i = 0; i < header->count; ++i) {
    const std::uint64_t address = header->block + kElementsAt + kElementStride * i;
    ElementCopy element(*game, address);
    if (!element.load()) continue;
    const auto reply = reader::salts_node_read(element, address, *offsets, image);
    if (!reply) continue;
    const SaltsCacheEntry entry{element.match_id(),
                                matches::MatchSalts{reply->cluster, reply->metadata_salt, reply->replay_salt, reply->result,
                                           reply->valid_through, reply->processing_through}};
    if (kept(entry)) entries.push_back(entry);
  }
  if (salt_under_two_matches(entries)) {
    log::warn(kPostmatchTarget,
              "salts cache poll: duplicate metadata_salt across distinct match ids — bogus header @ {:#x}, "
              "discarding {} entries + re-locating",
              anchor, entries.size());
    return std::nullopt;
  }
  return entries;
}

}  // namespace qm::poller
