#include "reader/core/module_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qm::reader {

ModuleImage ModuleImage::read(MemoryRead& memory, std::uint64_t base, std::uint64_t size) {
  ModuleImage image;
  image.base_ = base;
  // The size comes from the game's own header: one we cannot hold is an
  // image we could not read.
  if (size == 0 || size > kClientImageMax) return image;
  // Zeroed pages of their own, mapped only when first written: the parts
  // of the image the game never delivers take no memory.
  image.bytes_.reset(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(size), 1)));
  if (!image.bytes_) return image;
  image.size_ = static_cast<std::size_t>(size);
  image.piece_read_.assign((image.size_ + kImagePiece - 1) / kImagePiece, false);

  // Reads land in a scratch buffer first: a failed read leaves what it
  // wrote there, not in the copy.
  std::vector<std::uint8_t> scratch(kImageChunk);
  std::uint8_t* bytes = image.bytes_.get();
  for (std::size_t chunk = 0; chunk < image.size_; chunk += kImageChunk) {
    const std::size_t chunk_size = std::min(kImageChunk, image.size_ - chunk);
    if (memory.read_into(base + chunk, {scratch.data(), chunk_size})) {
      std::memcpy(bytes + chunk, scratch.data(), chunk_size);
      std::fill_n(image.piece_read_.begin() + static_cast<std::ptrdiff_t>(chunk / kImagePiece),
                  (chunk_size + kImagePiece - 1) / kImagePiece, true);
      image.any_read_ = true;
      image.delivered_ = chunk + chunk_size;
      continue;
    }
    for (std::size_t piece = chunk; piece < chunk + chunk_size; piece += kImagePiece) {
      const std::size_t piece_size = std::min(kImagePiece, chunk + chunk_size - piece);
      if (!memory.read_into(base + piece, {scratch.data(), piece_size})) continue;
      std::memcpy(bytes + piece, scratch.data(), piece_size);
      image.piece_read_[piece / kImagePiece] = true;
      image.any_read_ = true;
      image.delivered_ = piece + piece_size;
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
