#pragma once
// The one road into the game's memory. Everything that reads game objects
// takes a MemoryRead and never learns how the bytes arrive: the attached
// game (ProcessMemory) or, in tests, memory crafted in the test process.
//
// Every read at a non-zero address is counted, failed ones included; a
// read at address 0 fails with NullPointer at once, uncounted. Values are
// little-endian as they lie, without alignment requirements.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/process_handle.h"
#include "reader/memory/count_caps.h"
#include "reader/memory/reader_error.h"

namespace qm::reader {

using platform::ReadSpan;

// A block larger than this is a size read from garbage, refused before
// anything is allocated for it.
inline constexpr std::size_t kReadBytesMax = 64u << 20;

// A value at `at` in bytes already read (the caller checks the bounds),
// little-endian as the game's memory is.
template <typename T>
T value_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

class MemoryRead {
 public:
  virtual ~MemoryRead() = default;

  // A new buffer of exactly `size` bytes.
  ReadResult<std::vector<std::uint8_t>> read_bytes(std::uint64_t address, std::size_t size);
  // Fills `out`; on failure its contents are unspecified. A read delivering
  // fewer bytes fails with ReadFailed for the whole size asked.
  ReadResult<void> read_into(std::uint64_t address, std::span<std::uint8_t> out);
  virtual std::uint64_t reads() const = 0;
  // True once the process read from has ended (memory that is no process
  // never ends).
  virtual bool process_exited() const { return false; }

  ReadResult<std::uint8_t> read_u8(std::uint64_t address);
  ReadResult<std::uint32_t> read_u32(std::uint64_t address);
  ReadResult<std::uint64_t> read_u64(std::uint64_t address);
  ReadResult<std::int32_t> read_i32(std::uint64_t address);
  ReadResult<float> read_f32(std::uint64_t address);
  // The same eight bytes as read_u64, meant as an address.
  ReadResult<std::uint64_t> read_ptr(std::uint64_t address);
  // A NUL-terminated string in a window of `max_len` bytes, read whole in
  // one read: a string close before unreadable memory fails even when its
  // NUL comes first. Without a NUL all `max_len` bytes are the string;
  // invalid UTF-8 becomes U+FFFD.
  ReadResult<std::string> read_cstr(std::uint64_t address, std::size_t max_len);

  // Many small pieces at once (pointer arrays, fields of many objects):
  // fills what it can and marks each span; spans at address 0 fail.
  // Returns how many spans were filled.
  std::size_t read_batch(std::span<ReadSpan> spans);

  // Whether `count`, read from the game, lies within `cap`. A count past
  // it fails the read that took it, and is logged with the count seen the
  // first time this cap is passed in the life of this memory (one attach).
  bool count_within(const CountCap& cap, std::uint64_t count);
  // The log of a count past its cap; a view over another memory hands it
  // to that memory, so that each cap is logged once per attach.
  virtual void count_past_cap(const CountCap& cap, std::uint64_t count);

 protected:
  // One counted read at a non-zero address.
  virtual ReadResult<void> read_raw(std::uint64_t address, std::span<std::uint8_t> out) = 0;
  // Spans at non-zero addresses; the default reads them one by one.
  virtual std::size_t read_batch_raw(std::span<ReadSpan> spans);

 private:
  // One bit per cap id: the caps already logged. A memory moved or
  // copied keeps what it logged.
  class CapsLogged {
   public:
    CapsLogged() = default;
    CapsLogged(const CapsLogged& other) noexcept : bits_(other.bits_.load()) {}
    CapsLogged& operator=(const CapsLogged& other) noexcept {
      bits_ = other.bits_.load();
      return *this;
    }
    // True only the first time for `id`.
    bool first(std::uint8_t id) {
      const std::uint64_t bit = std::uint64_t{1} << (id & 63);
      return (bits_.fetch_or(bit) & bit) == 0;
    }

   private:
    std::atomic<std::uint64_t> bits_{0};
  };
  CapsLogged caps_logged_;
};

}  // namespace qm::reader
