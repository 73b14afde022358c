#pragma once
// One copy of the game module's image, read once per attach. Everything that
// searches the image at attach (the byte patterns, the reflection's table
// locator) searches this copy instead of reading the module again.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "reader/memory/memory_read.h"

namespace qm::reader {

inline constexpr std::size_t kImageChunk = 1u << 20;
inline constexpr std::size_t kImagePiece = 4096;
// The most a client.dll image can be: a real one is some tens of MiB. A
// header claiming more is not the game's module, and its image is not read.
inline constexpr std::uint64_t kClientImageMax = 512u << 20;

class ModuleImage {
 public:
  // Reads [base, base + size) in 1 MiB chunks; a chunk that fails is read
  // again in 4 KiB pieces, and pieces that still fail stay zero. A size past
  // kClientImageMax reads nothing. What never arrives costs no memory: the
  // copy's pages are only touched where the game's bytes land.
  static ModuleImage read(MemoryRead& memory, std::uint64_t base, std::uint64_t size);

  std::uint64_t base() const { return base_; }
  std::span<const std::uint8_t> bytes() const { return {bytes_.get(), size_}; }
  // The bytes up to the end of the last piece that arrived: all a search of
  // the image has to look at. Past it lie only pages nothing wrote, which a
  // search would make resident for nothing.
  std::span<const std::uint8_t> delivered() const { return bytes().first(delivered_); }
  // Whether at least one chunk or piece arrived.
  bool any_read() const { return any_read_; }
  // Whether every byte of [address, address + size) lies in the image and
  // arrived.
  bool holds(std::uint64_t address, std::size_t size) const;

 private:
  std::uint64_t base_ = 0;
  std::size_t size_ = 0;
  struct Free {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<std::uint8_t, Free> bytes_;
  std::vector<bool> piece_read_;  // by 4 KiB piece
  std::size_t delivered_ = 0;     // the end of the last piece read
  bool any_read_ = false;
};

// The game's memory with the image's bytes taken from the copy: a read that
// the copy holds costs no read of the game; any other read goes to the game.
class ModuleImageMemory final : public MemoryRead {
 public:
  ModuleImageMemory(MemoryRead& game, const ModuleImage& image) : game_(game), image_(image) {}
  std::uint64_t reads() const override { return game_.reads(); }
  void count_past_cap(const CountCap& cap, std::uint64_t count) override { game_.count_past_cap(cap, count); }

 protected:
  ReadResult<void> read_raw(std::uint64_t address, std::span<std::uint8_t> out) override;

 private:
  MemoryRead& game_;
  const ModuleImage& image_;
};

}  // namespace qm::reader
