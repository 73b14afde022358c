#pragma once
// The reader's scan memory as the work that scans the game without the
// reader's lock reaches it: every attach starts a memory of its own, so work
// that outlives an attach asks for the memory of the game attached now at
// each use, and work that nothing hands a reader gets the memory of no game.
#include <functional>
#include <memory>

namespace qm::reader {

class GameReader;
class ReflectionOverlay;
class ScanMemory;

// The scan memory of the game attached now.
using ScanMemoryNow = std::function<std::shared_ptr<ScanMemory>()>;

// The process's scan memory of no game: nothing is attached where nothing
// provides the reader's, so nothing it learns is worth more than the run.
std::shared_ptr<ScanMemory> scan_memory_unattached();
// What `now` gives, or the scan memory of no game when it is empty or gives
// none.
std::shared_ptr<ScanMemory> scan_memory_or_unattached(const ScanMemoryNow& now);
// The scan memory of the game `reader` is attached to at each call; the
// scan memory of no game without a reader.
ScanMemoryNow scan_memory_now(std::shared_ptr<GameReader> reader);

// The live field tables of the game's messages that the scans of `scans`
// derived (empty tables before any): what decodes and shapes a match's
// metadata as the game's build has it.
const ReflectionOverlay& scan_memory_tables(const ScanMemory& scans);

}  // namespace qm::reader
