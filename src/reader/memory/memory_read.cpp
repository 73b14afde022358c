#include "reader/memory/memory_read.h"

#include <cstring>

#include <fmt/format.h>

namespace qm::reader {

std::string ReaderError::display() const {
  switch (kind) {
    case Kind::NullPointer: return "attempted to dereference a null pointer";
    case Kind::ReadFailed: return fmt::format("failed to read {} bytes at {:#x}", size, address);
  }
  return "unknown reader error";
}

namespace {

template <typename T>
ReadResult<T> read_value(MemoryRead& memory, std::uint64_t address) {
  if (address == 0) return std::unexpected(ReaderError::null_pointer());
  std::uint8_t bytes[sizeof(T)];
  if (auto read = memory.read_into(address, bytes); !read) return std::unexpected(read.error());
  T value;
  std::memcpy(&value, bytes, sizeof(T));  // the game is x86-64, as we are
  return value;
}

}  // namespace

ReadResult<std::uint32_t> process_read_u32(MemoryRead& memory, std::uint64_t address) {
  return read_value<std::uint32_t>(memory, address);
}

ReadResult<std::uint64_t> process_read_u64(MemoryRead& memory, std::uint64_t address) {
  return read_value<std::uint64_t>(memory, address);
}

}  // namespace qm::reader
