/*
 * Answers a read from the prefetched block if it lies wholly inside, else from the remembered
 * reads, else from the game, whose answer is then remembered while there is room.
 */
#include "reader/commands/read_memo.h"

#include <algorithm>
#include <cstring>

namespace qm::reader {

void ReadMemo::prefetch(std::uint64_t address, std::size_t size) {
  block_.reset();
  if (address == 0 || size == 0) return;
  block_.emplace(ModuleImage::read(game_, address, size));
}

ReadResult<void> ReadMemo::read_raw(std::uint64_t address, std::span<std::uint8_t> out) {
  if (block_ && block_->holds(address, out.size())) {
    std::memcpy(out.data(), block_->bytes().data() + (address - block_->base()), out.size());
    return {};
  }
  const auto key = std::make_pair(address, out.size());
  // Failures are remembered too, so a bad address is not tried again. The size is part of the key:
  // 4 and 8 bytes at one address are separate entries.
  if (auto hit = memo_.find(key); hit != memo_.end()) {
    if (!hit->second) return std::unexpected(ReaderError::read_failed(address, out.size()));
    std::copy(hit->second->begin(), hit->second->end(), out.begin());
    return {};
  }
  ReadResult<void> read = game_.read_into(address, out);
  if (memo_bytes_ + out.size() <= kMemoBytesMax) {
    memo_bytes_ += out.size();
    if (read) memo_.emplace(key, std::vector<std::uint8_t>(out.begin(), out.end()));
    else memo_.emplace(key, std::nullopt);
  }
  return read;
}

}  // namespace qm::reader
