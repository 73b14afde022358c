/*
 * Serves the reader's raw reads through an opened process handle and turns the handle's failures
 * into ReaderError values.
 */
#include "reader/memory/process_memory.h"

#include "platform/ptrace_access.h"

namespace qm::reader {

ReadResult<void> ProcessMemory::read_raw(std::uint64_t address, std::span<std::uint8_t> out) {
  if (!handle_.read(address, out)) return std::unexpected(ReaderError::read_failed(address, out.size()));
  return {};
}

std::size_t ProcessMemory::read_batch_raw(std::span<ReadSpan> spans) { return handle_.read_batch(spans); }

ReadResult<ProcessMemory> game_process_open_for_read(std::uint32_t pid) {
  auto handle = platform::process_open_for_read(pid);
  if (!handle) {
    // The refusal is asked for before the next line gives the error up to std::move.
    platform::set_game_access_denied(handle.error().access_denied());
    return std::unexpected(ReaderError::open_process(std::move(handle).error().text));
  }
  platform::set_game_access_denied(false);
  return ProcessMemory(std::move(*handle));
}

}  // namespace qm::reader
