#pragma once
// What the reader has learned of the game it reads that outlives one scan:
// the live field tables of the running build, where each kind of scan last
// found its data, the salts fields' offsets, where the game keeps its salts
// cache and how large its client image is. Each attached game holds one
// (`Attached::scans`) and every scan of the game takes it beside the
// process id; a test builds a fresh one.
//
// Each member guards itself, so scans on any thread use it without the
// reader's lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "reader/reflect_live/overlay.h"
#include "reader/memory_scans/anchor_store.h"
#include "reader/memory_scans/salts.h"
#include "reader/memory_scans/searches.h"

namespace qm::reader {

// The client image's extent until an attach has read one.
inline constexpr std::uint64_t kClientImageSizeUnknown = 64ull << 20;

// What the scans learn of the running build that outlives one game
// process: every game's scan memory shares it.
struct ScanLearned {
  ReflectionTableCache reflection_tables;
  SaltsOffsetsMemory salts_offsets;
  std::atomic<std::uint64_t> salts_cache_anchor{0};
  std::atomic<std::uint64_t> client_image_size{kClientImageSizeUnknown};
};

// One game process's scan memory: what only that process's addresses make
// true is its own, what holds for the build is shared with the next game's.
class ScanMemory {
 private:
  // Declared first: the shared members below refer into it.
  std::shared_ptr<ScanLearned> learned_;

 public:
  explicit ScanMemory(std::shared_ptr<ScanLearned> learned = std::make_shared<ScanLearned>())
      : learned_(std::move(learned)),
        reflection_tables(learned_->reflection_tables),
        salts_offsets(learned_->salts_offsets),
        salts_cache_anchor(learned_->salts_cache_anchor) {}
  ScanMemory(const ScanMemory&) = delete;
  ScanMemory& operator=(const ScanMemory&) = delete;

  // The live field tables every reader of the game's message objects asks
  // first; this game's own.
  ReflectionOverlay overlay;
  // Addresses in this game process; its own.
  ScanAnchors anchors;

  // Shared with every game of the program:
  // the derived tables per (build, file): attaching to a build seen before
  // makes no new tables;
  ReflectionTableCache& reflection_tables;
  // settled per client base; a new base replaces them;
  SaltsOffsetsMemory& salts_offsets;
  // the address of the game's resident salts cache once a scan found it, 0
  // while unknown; the history watcher clears it when the game goes away or
  // the cache stops looking like one.
  std::atomic<std::uint64_t>& salts_cache_anchor;

  // What the next game's scan memory shares with this one.
  const std::shared_ptr<ScanLearned>& learned() const { return learned_; }

  // The size of client.dll as the last attach that could read it saw it.
  std::uint64_t client_image_size() const { return learned_->client_image_size.load(std::memory_order_relaxed); }
  // A size of 0 says nothing about the image and is ignored.
  void client_image_size_record(std::uint64_t size) {
    if (size != 0) learned_->client_image_size.store(size, std::memory_order_relaxed);
  }
  // [client_base, client_base + client_image_size()).
  ImageRange client_image(std::uint64_t client_base) const {
    return {client_base, client_base + client_image_size()};
  }
};

}  // namespace qm::reader
