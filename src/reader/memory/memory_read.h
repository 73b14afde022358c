#pragma once
// The one road into the game's memory. The process-memory layer implements
// MemoryRead over the attached process; everything that reads game objects
// takes it by reference and never learns how the bytes arrive.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace qm::reader {

// The failure of a read of game memory.
struct ReaderError {
  enum class Kind : std::uint8_t { NullPointer, ReadFailed };

  Kind kind = Kind::NullPointer;
  std::uint64_t address = 0;  // ReadFailed only
  std::uint64_t size = 0;     // ReadFailed only

  static ReaderError null_pointer() { return {Kind::NullPointer}; }
  static ReaderError read_failed(std::uint64_t address, std::uint64_t size) {
    return {Kind::ReadFailed, address, size};
  }
  // "attempted to dereference a null pointer", "failed to read 4 bytes at 0x1f00".
  std::string display() const;
  bool operator==(const ReaderError&) const = default;
};

template <typename T>
using ReadResult = std::expected<T, ReaderError>;

class MemoryRead {
 public:
  virtual ~MemoryRead() = default;
  // Fills `out` from game memory at `address` (never 0), counting the call:
  // a read that fails or delivers fewer bytes fails with ReadFailed for the
  // whole size asked.
  virtual ReadResult<void> read_into(std::uint64_t address, std::span<std::uint8_t> out) = 0;
  // Read calls made so far, failed ones included.
  virtual std::uint64_t reads() const = 0;
};

// Little-endian values as they lie; address 0 fails at once with
// NullPointer and is not counted as a read.
ReadResult<std::uint32_t> process_read_u32(MemoryRead& memory, std::uint64_t address);
ReadResult<std::uint64_t> process_read_u64(MemoryRead& memory, std::uint64_t address);

}  // namespace qm::reader
