#pragma once
// The attached game's memory: a MemoryRead over a process handle, and the
// one routine that opens the game for reading.
#include "platform/process_handle.h"
#include "reader/memory/memory_read.h"

namespace qm::reader {

// The game's memory through an opened process handle.
class ProcessMemory final : public MemoryRead {
 public:
  explicit ProcessMemory(platform::ProcessHandle handle) : handle_(std::move(handle)) {}

  std::uint64_t reads() const override { return handle_.reads(); }
  bool process_exited() const override { return handle_.exited(); }
  const platform::ProcessHandle& handle() const { return handle_; }

 protected:
  ReadResult<void> read_raw(std::uint64_t address, std::span<std::uint8_t> out) override;
  std::size_t read_batch_raw(std::span<ReadSpan> spans) override;

 private:
  platform::ProcessHandle handle_;
};

// Opens the game for reading: every scan and the reader's attach come here.
// Success clears the process-wide access-denied flag; a failure sets it to
// whether access was refused, and carries the system's message as an
// OpenProcess error. The caller owns the handle.
ReadResult<ProcessMemory> game_process_open_for_read(std::uint32_t pid);

}  // namespace qm::reader
