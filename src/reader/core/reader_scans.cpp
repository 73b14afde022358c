#include "reader/core/reader_scans.h"

#include "reader/reader.h"

namespace qm::reader {

std::shared_ptr<ScanMemory> scan_memory_of(const shell::AppHandle& app) {
  if (auto reader = app.state<GameReader>()) return reader->scan_memory();
  return std::make_shared<ScanMemory>();
}

}  // namespace qm::reader
