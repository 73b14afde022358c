/*
 * Builds typed values, strings, buffers and batches on the raw reads a concrete memory supplies.
 * Scalars go through read_value and read_into, which stops address 0 before read_raw is reached;
 * batches leave such spans out and hand the runs between them to read_batch_raw. A failed single
 * read comes back as an error value, a failed span as its cleared `ok`. The count check stands
 * apart: callers ask count_within before they allocate or loop by a count from the game.
 */
#include "reader/memory/memory_read.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "diag/log.h"
#include "util/utf8.h"

namespace qm::reader {
namespace {

constexpr std::string_view kTarget = QM_TARGET("reader");

template <typename T>
ReadResult<T> read_value(MemoryRead& memory, std::uint64_t address) {
  std::uint8_t bytes[sizeof(T)];
  if (auto read = memory.read_into(address, bytes); !read) return std::unexpected(std::move(read).error());
  T value;
  // Copied rather than cast, since the byte buffer promises no alignment for T.
  std::memcpy(&value, bytes, sizeof(T));  // the game is x86-64, as we are
  return value;
}

}  // namespace

ReadResult<void> MemoryRead::read_into(std::uint64_t address, std::span<std::uint8_t> out) {
  if (address == 0) return std::unexpected(ReaderError::null_pointer());
  return read_raw(address, out);
}

ReadResult<std::vector<std::uint8_t>> MemoryRead::read_bytes(std::uint64_t address, std::size_t size) {
  if (address == 0) return std::unexpected(ReaderError::null_pointer());
  // Exactly 64 MiB still passes; one byte more fails before the vector is allocated.
  if (size > kReadBytesMax) return std::unexpected(ReaderError::read_failed(address, size));
  std::vector<std::uint8_t> bytes(size);
  if (auto read = read_raw(address, bytes); !read) return std::unexpected(std::move(read).error());
  return bytes;
}

ReadResult<std::uint8_t> MemoryRead::read_u8(std::uint64_t address) { return read_value<std::uint8_t>(*this, address); }
ReadResult<std::uint32_t> MemoryRead::read_u32(std::uint64_t address) { return read_value<std::uint32_t>(*this, address); }
ReadResult<std::uint64_t> MemoryRead::read_u64(std::uint64_t address) { return read_value<std::uint64_t>(*this, address); }
ReadResult<std::int32_t> MemoryRead::read_i32(std::uint64_t address) { return read_value<std::int32_t>(*this, address); }
ReadResult<float> MemoryRead::read_f32(std::uint64_t address) { return read_value<float>(*this, address); }
ReadResult<std::uint64_t> MemoryRead::read_ptr(std::uint64_t address) { return read_value<std::uint64_t>(*this, address); }

ReadResult<std::string> MemoryRead::read_cstr(std::uint64_t address, std::size_t max_len) {
  // Names and labels fit a window on the stack; only a longer one is read
  // into a buffer of its own.
  std::uint8_t small[256];
  std::vector<std::uint8_t> large;
  std::span<std::uint8_t> window(small, std::min(max_len, sizeof small));
  // A `max_len` of 256 still uses the stack, 257 takes the buffer; `large` is declared outside
  // this branch so that it outlives the window laid over it.
  if (max_len > sizeof small) {
    auto bytes = read_bytes(address, max_len);
    if (!bytes) return std::unexpected(std::move(bytes).error());
    large = std::move(*bytes);
    window = large;
  } else if (auto read = read_into(address, window); !read) {
    return std::unexpected(std::move(read).error());
  }
  const char* bytes = reinterpret_cast<const char*>(window.data());
  const void* nul = std::memchr(bytes, 0, window.size());
  // For the bytes "ab", NUL, "cd" the length is 2, and what follows the NUL is dropped.
  std::size_t length = nul ? static_cast<const char*>(nul) - bytes : window.size();
  return utf8_lossy(std::string_view(bytes, length));
}

std::size_t MemoryRead::read_batch(std::span<ReadSpan> spans) {
  // Spans at address 0 fail without a read; the runs between them go on.
  std::size_t filled = 0;
  std::size_t run = 0;
  // The loop runs one step past the end so that the last run is handed on too. With addresses A,
  // B, 0, C, step 2 reads spans 0 and 1 and marks span 2 failed, and step 4 reads span 3.
  for (std::size_t i = 0; i <= spans.size(); ++i) {
    if (i < spans.size() && spans[i].address != 0) continue;
    if (i > run) filled += read_batch_raw(spans.subspan(run, i - run));
    if (i < spans.size()) spans[i].ok = false;
    run = i + 1;
  }
  return filled;
}

bool MemoryRead::count_within(const CountCap& cap, std::uint64_t count) {
  // The cap itself is allowed: 64 player controllers pass, 65 do not.
  if (count <= cap.max) return true;
  count_past_cap(cap, count);
  return false;
}

void MemoryRead::count_past_cap(const CountCap& cap, std::uint64_t count) {
  // Only the message is limited to once; count_within still refuses every later count past the
  // cap.
  if (caps_logged_.first(cap.id))
    log::warn(kTarget, "game memory: {}; that read is refused (said once per attach)", count_cap_text(cap, count));
}

std::string count_cap_text(const CountCap& cap, std::uint64_t seen) {
  return fmt::format("{}: {}, past the cap of {}", cap.what, seen, cap.max);
}

std::size_t MemoryRead::read_batch_raw(std::span<ReadSpan> spans) {
  std::size_t filled = 0;
  for (ReadSpan& span : spans) {
    span.ok = read_raw(span.address, span.out).has_value();
    // Adds 1 or 0, and a failed span does not stop the ones after it.
    filled += span.ok;
  }
  return filled;
}

}  // namespace qm::reader
