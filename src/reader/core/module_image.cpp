#include "reader/core/module_image.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qm::reader {

ModuleImage ModuleImage::read(MemoryRead& memory, std::uint64_t base, std::uint64_t size) {
  ModuleImage image;
  image.base_ = base;
  // The size comes from the game's own header: one we cannot hold is an
  // image we could not read.
  if (size == 0) return image;
  image.bytes_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
  if (!image.bytes_) return image;
  image.size_ = static_cast<std::size_t>(size);
  image.piece_read_.assign((image.size_ + kImagePiece - 1) / kImagePiece, false);

  std::uint8_t* bytes = image.bytes_.get();
  for (std::size_t chunk = 0; chunk < image.size_; chunk += kImageChunk) {
    const std::size_t chunk_size = std::min(kImageChunk, image.size_ - chunk);
    if (memory.read_into(base + chunk, {bytes + chunk, chunk_size})) {
      std::fill_n(image.piece_read_.begin() + static_cast<std::ptrdiff_t>(chunk / kImagePiece),
                  (chunk_size + kImagePiece - 1) / kImagePiece, true);
      image.any_read_ = true;
      continue;
    }
    for (std::size_t piece = chunk; piece < chunk + chunk_size; piece += kImagePiece) {
      const std::size_t piece_size = std::min(kImagePiece, chunk + chunk_size - piece);
      std::span<std::uint8_t> out(bytes + piece, piece_size);
      if (memory.read_into(base + piece, out)) {
        image.piece_read_[piece / kImagePiece] = true;
        image.any_read_ = true;
      } else {
        std::memset(out.data(), 0, out.size());
      }
    }
  }
  return image;
}

bool ModuleImage::holds(std::uint64_t address, std::size_t size) const {
  if (address < base_ || address - base_ > size_ || size > size_ - (address - base_)) return false;
  if (size == 0) return true;
  const std::size_t first = static_cast<std::size_t>(address - base_) / kImagePiece;
  const std::size_t last = static_cast<std::size_t>(address - base_ + size - 1) / kImagePiece;
  for (std::size_t piece = first; piece <= last; ++piece)
    if (!piece_read_[piece]) return false;
  return true;
}

ReadResult<void> ModuleImageMemory::read_raw(std::uint64_t address, std::span<std::uint8_t> out) {
  if (!image_.holds(address, out.size())) return game_.read_into(address, out);
  std::memcpy(out.data(), image_.bytes().data() + (address - image_.base()), out.size());
  return {};
}

}  // namespace qm::reader
