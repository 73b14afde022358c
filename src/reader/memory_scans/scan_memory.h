#pragma once
// What the reader has learned of the game it reads that outlives one scan:
// the live field tables of the running build, where each kind of scan last
// found its data, the salts fields' offsets, where the game keeps its salts
// cache and how large its client image is. The reader owns one
// (`GameReader::scans`) and every scan of the game takes it beside the
// process id; a test builds a fresh one.
//
// Each member guards itself, so scans on any thread use it without the
// reader's lock.
#include <atomic>
#include <cstdint>

#include "reader/reflect_live/overlay.h"
#include "reader/memory_scans/anchor_store.h"
#include "reader/memory_scans/salts.h"
#include "reader/memory_scans/searches.h"

namespace qm::reader {

// The client image's extent until an attach has read one.
inline constexpr std::uint64_t kClientImageSizeUnknown = 64ull << 20;

class ScanMemory {
 public:
  // The live field tables every reader of the game's message objects asks
  // first; emptied by every reset of the reader.
  ReflectionOverlay overlay;
  // The derived tables per (build, file), never emptied: attaching to a
  // build seen before makes no new tables.
  ReflectionTableCache reflection_tables;
  // Addresses in the last game process; emptied by every reset.
  ScanAnchors anchors;
  // Settled per client base; a new base replaces them.
  SaltsOffsetsMemory salts_offsets;
  // The address of the game's resident salts cache once a scan found it, 0
  // while unknown; the history watcher clears it when the game goes away or
  // the cache stops looking like one.
  std::atomic<std::uint64_t> salts_cache_anchor{0};

  // The size of client.dll as the last attach that could read it saw it.
  std::uint64_t client_image_size() const { return client_image_size_.load(std::memory_order_relaxed); }
  // A size of 0 says nothing about the image and is ignored.
  void client_image_size_record(std::uint64_t size) {
    if (size != 0) client_image_size_.store(size, std::memory_order_relaxed);
  }
  // [client_base, client_base + client_image_size()).
  ImageRange client_image(std::uint64_t client_base) const {
    return {client_base, client_base + client_image_size()};
  }

 private:
  std::atomic<std::uint64_t> client_image_size_{kClientImageSizeUnknown};
};

}  // namespace qm::reader
