#pragma once
// A pass over the game that repeats (the live tick) reads much the same
// ranges each time: the same objects' fields, at the same places while the
// objects live. What one pass read becomes the next pass's plan: the plan
// is read at the start of that pass in a few scattered reads, each taking
// many ranges, and the pass's reads are served from those bytes. A read the
// plan does not hold (an object new since the last pass, a range the plan
// could not read) goes to the game as before, one read a call, so a pass
// gets the same bytes and the same failures with or without a plan; only
// the number of system calls differs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "reader/memory/memory_read.h"

namespace qm::reader {

struct ReadRange {
  std::uint64_t address = 0;
  std::uint64_t size = 0;
  std::uint64_t end() const { return address + size; }
  bool operator==(const ReadRange&) const = default;
};

// The ranges one pass read whole, in the order it read them.
using ReadPlan = std::vector<ReadRange>;

// Ranges nearer than this are read as one: a further piece of a scattered
// read costs about as much as copying 4 KiB more (measured by
// bench/live_tick), and the fields of one object lie closer than that.
inline constexpr std::uint64_t kReadPlanGap = 4096;
// A pass's plan keeps ranges up to this size, and this many bytes in all;
// what lies beyond is read as it is asked for.
inline constexpr std::uint64_t kReadPlanRangeMax = 256u << 10;
inline constexpr std::uint64_t kReadPlanBytesMax = 8u << 20;

// The blocks a plan is read in: its ranges ascending, those that overlap or
// lie less than `gap` bytes apart joined into one (with a gap of 0, only
// ranges that overlap).
std::vector<ReadRange> read_plan_blocks(std::span<const ReadRange> plan, std::uint64_t gap = kReadPlanGap);

// What a pass that repeats keeps of its plans from one pass to the next:
// the blocks of the last plan it was given, sorted and joined again only
// when the plan changed, and the room they are read into.
class ReadPlanRoom {
 private:
  friend class PlannedMemory;
  struct Block {
    std::uint64_t address;
    std::uint64_t size;
    std::size_t offset;  // into buffer
  };

  ReadPlan planned;  // the plan `placed` was made of
  std::uint64_t gap = 0;
  std::vector<Block> placed;  // ascending, apart
  std::size_t total = 0;
  std::unique_ptr<std::uint8_t[]> buffer;
  std::size_t buffer_size = 0;
  std::vector<Block> arrived;
  std::vector<ReadSpan> spans;
};

// The game's memory for one pass. Construction reads `plan` (in its blocks;
// a block that fails is read again range by range, so one unreadable range
// costs only itself); reads inside what arrived are served from it, all
// others go to `game`. Every read that succeeds is noted for the next plan.
class PlannedMemory final : public MemoryRead {
 public:
  PlannedMemory(MemoryRead& game, std::span<const ReadRange> plan, std::uint64_t gap = kReadPlanGap);
  // The same in the room of the passes before, which must outlive this.
  PlannedMemory(MemoryRead& game, std::span<const ReadRange> plan, ReadPlanRoom& room,
                std::uint64_t gap = kReadPlanGap);

  // What this pass read whole, in order: the next pass's plan.
  ReadPlan take_plan() { return std::move(noted_); }

  std::uint64_t reads() const override { return game_.reads(); }
  bool process_exited() const override { return game_.process_exited(); }
  void count_past_cap(const CountCap& cap, std::uint64_t count) override { game_.count_past_cap(cap, count); }

 protected:
  ReadResult<void> read_raw(std::uint64_t address, std::span<std::uint8_t> out) override;
  std::size_t read_batch_raw(std::span<ReadSpan> spans) override;

 private:
  using Block = ReadPlanRoom::Block;

  void fetch(std::span<const ReadRange> plan, std::uint64_t gap);
  // Reads `blocks` in one batch into their room of the buffer, keeping those
  // that arrived; returns the ones that did not.
  std::vector<Block> fetch_blocks(std::span<const Block> blocks);
  // Copies [address, address + out.size()) when one block holds it whole.
  bool serve(std::uint64_t address, std::span<std::uint8_t> out) const;
  void note(std::uint64_t address, std::size_t size);

  MemoryRead& game_;
  std::unique_ptr<ReadPlanRoom> own_room_;  // for a pass that keeps none
  ReadPlanRoom& room_;
  std::vector<Block>& blocks_;  // what arrived: ascending, apart
  ReadPlan noted_;
  std::uint64_t noted_bytes_ = 0;
};

}  // namespace qm::reader
