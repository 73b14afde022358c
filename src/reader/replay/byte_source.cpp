/*
 * Implements the byte sources and the buffer that sits on top of them. BufferedReader refills only
 * when its buffer is used up, and its read and skip loops take whatever is there until the asked
 * size is met. Running out early is an error for them, while a single-byte read reports it as an
 * empty value.
 */
#include "reader/replay/byte_source.h"

#include <algorithm>
#include <cstring>

namespace qm::reader {

namespace {
constexpr const char* kEarlyEnd = "unexpected end of stream";
}

Result<std::size_t> PrefixedSource::read(std::uint8_t* out, std::size_t max) {
  if (taken_ < prefix_.size()) {
    const std::size_t n = std::min(max, prefix_.size() - taken_);
    std::memcpy(out, prefix_.data() + taken_, n);
    taken_ += n;
    // Returns the prefix alone even when more was asked for; the next call goes on from there or
    // moves to the rest.
    return n;
  }
  return rest_.read(out, max);
}

Result<std::size_t> MemorySource::read(std::uint8_t* out, std::size_t max) {
  const std::size_t n = std::min(max, size_ - pos_);
  if (n > 0) std::memcpy(out, data_ + pos_, n);
  pos_ += n;
  return n;
}

BufferedReader::BufferedReader(ByteSource& source, std::size_t capacity) : source_(source), capacity_(capacity) {}

Result<bool> BufferedReader::refill() {
  // True at the first call, when both are 0, and after a read that filled the buffer. With a
  // capacity of 1 MiB the sizes go 64 KiB, 256 KiB, 1 MiB. Nothing is copied over, as the old
  // bytes are used up.
  if (end_ == size_ && size_ < capacity_) {
    size_ = std::min(capacity_, std::max<std::size_t>(size_ * 4, 64 * 1024));
    buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(size_);
  }
  pos_ = 0;
  // Cleared first so that a failed read leaves an empty buffer, not stale bytes.
  end_ = 0;
  end_ = TRY(source_.read(buffer_.get(), size_));
  return end_ > 0;
}

Result<std::optional<std::uint8_t>> BufferedReader::refill_and_read_byte() {
  if (!TRY(refill())) return std::optional<std::uint8_t>{};
  return buffer_[pos_++];
}

Result<void> BufferedReader::read_exact(std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    if (pos_ == end_ && !TRY(refill())) return Err(kEarlyEnd);
    const std::size_t n = std::min(size, end_ - pos_);
    std::memcpy(out, buffer_.get() + pos_, n);
    pos_ += n;
    out += n;
    size -= n;
  }
  return Ok();
}

Result<void> BufferedReader::read_exact(ByteBuffer& out, std::size_t size) {
  // Includes what the buffer already holds, because the bytes are appended.
  const std::size_t target = out.size() + size;
  // Room for a typical frame at once; beyond it, growth follows the data.
  out.reserve(std::min(target, std::max(out.capacity(), std::size_t{4} << 20)));
  while (size > 0) {
    // On an early end, the bytes appended so far stay in the output.
    if (pos_ == end_ && !TRY(refill())) return Err(kEarlyEnd);
    const std::size_t n = std::min(size, end_ - pos_);
    // Grow by doubling as bytes come, but never past what was asked for.
    if (out.capacity() < out.size() + n) out.reserve(std::min(target, std::max(out.capacity() * 2, out.size() + n)));
    out.insert(out.end(), buffer_.get() + pos_, buffer_.get() + pos_ + n);
    pos_ += n;
    size -= n;
  }
  return Ok();
}

Result<void> BufferedReader::skip_exact(std::size_t size) {
  while (size > 0) {
    if (pos_ == end_ && !TRY(refill())) return Err(kEarlyEnd);
    const std::size_t n = std::min(size, end_ - pos_);
    pos_ += n;
    size -= n;
  }
  return Ok();
}

}  // namespace qm::reader
