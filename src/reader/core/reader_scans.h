#pragma once
// The reader's scan memory, for the parts that hold only the application
// handle: every scan of the game they start shares what the reader's own
// scans learned.
#include <memory>

#include "shell_interface/app_handle.h"
#include "reader/memory_scans/scan_memory.h"

namespace qm::reader {

// The managed reader's scan memory; a fresh one where no reader is managed
// (nothing is then attached, so nothing learned would be worth keeping).
std::shared_ptr<ScanMemory> scan_memory_of(const shell::AppHandle& app);

}  // namespace qm::reader
