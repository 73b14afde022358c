/*
 * Hands out scan memory through callables asked anew at each use, with one shared instance
 * standing in when there is no reader or a callable gives null.
 */
#include "reader/core/reader_scans.h"

#include "reader/memory_scans/scan_memory.h"
#include "reader/reader.h"

namespace qm::reader {

std::shared_ptr<ScanMemory> scan_memory_unattached() {
  static const std::shared_ptr<ScanMemory> unattached = std::make_shared<ScanMemory>();
  return unattached;
}

std::shared_ptr<ScanMemory> scan_memory_or_unattached(const ScanMemoryNow& now) {
  if (now) {
    if (auto scans = now()) return scans;
  }
  return scan_memory_unattached();
}

ScanMemoryNow scan_memory_now(std::shared_ptr<GameReader> reader) {
  if (!reader) return scan_memory_unattached;
  // The closure shares ownership, so the reader lives as long as the function.
  return [reader = std::move(reader)] { return reader->scan_memory(); };
}

const ReflectionOverlay& scan_memory_tables(const ScanMemory& scans) { return scans.overlay; }

}  // namespace qm::reader
