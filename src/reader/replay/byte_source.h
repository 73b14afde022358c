#pragma once
// Pull-style byte streams: the replay is read through a chain of them
// (download, decompressor, buffer) and never held whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "util/result.h"

namespace qm::reader {

// Bytes that are written before they are read need no zeroing on resize.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using ByteBuffer = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `max` bytes into `out`; 0 only at the end of the stream.
  virtual Result<std::size_t> read(std::uint8_t* out, std::size_t max) = 0;
};

// Bytes already taken from a stream, served before the rest of it.
class PrefixedSource : public ByteSource {
 public:
  PrefixedSource(std::vector<std::uint8_t> prefix, ByteSource& rest) : prefix_(std::move(prefix)), rest_(rest) {}
  Result<std::size_t> read(std::uint8_t* out, std::size_t max) override;

 private:
  std::vector<std::uint8_t> prefix_;
  std::size_t taken_ = 0;
  ByteSource& rest_;
};

// A fixed byte string as a stream.
class MemorySource : public ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  Result<std::size_t> read(std::uint8_t* out, std::size_t max) override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A buffer over a stream, for reading byte by byte without a call each. It
// starts small and grows to `capacity` while reads keep filling it, so a short
// stream never pays for the whole buffer.
class BufferedReader {
 public:
  BufferedReader(ByteSource& source, std::size_t capacity);

  // The next byte, or nothing at the end of the stream.
  Result<std::optional<std::uint8_t>> read_byte() {
    if (pos_ < end_) return buffer_[pos_++];
    return refill_and_read_byte();
  }
  // Exactly `size` bytes appended to `out`, which grows only as bytes
  // arrive, so a size that lies costs no more memory than the stream holds.
  Result<void> read_exact(ByteBuffer& out, std::size_t size);
  Result<void> read_exact(std::uint8_t* out, std::size_t size);
  Result<void> skip_exact(std::size_t size);

 private:
  Result<std::optional<std::uint8_t>> refill_and_read_byte();
  Result<bool> refill();

  ByteSource& source_;
  std::size_t capacity_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

}  // namespace qm::reader
