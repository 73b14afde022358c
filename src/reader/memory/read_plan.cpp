#include "reader/memory/read_plan.h"

#include <algorithm>
#include <cstring>

namespace qm::reader {

std::vector<ReadRange> read_plan_blocks(std::span<const ReadRange> plan, std::uint64_t gap) {
  std::vector<ReadRange> sorted;
  sorted.reserve(plan.size());
  for (const ReadRange& range : plan)
    if (range.address != 0 && range.size != 0) sorted.push_back(range);
  std::ranges::sort(sorted, {}, &ReadRange::address);
  std::vector<ReadRange> blocks;
  for (const ReadRange& range : sorted) {
    // Subtracting keeps the test free of overflow near the top of memory.
    if (!blocks.empty() && range.address - blocks.back().address < blocks.back().size + gap) {
      ReadRange& last = blocks.back();
      last.size = std::max(last.end(), range.end()) - last.address;
      continue;
    }
    blocks.push_back(range);
  }
  return blocks;
}

PlannedMemory::PlannedMemory(MemoryRead& game, std::span<const ReadRange> plan, std::uint64_t gap)
    : game_(game), own_room_(std::make_unique<ReadPlanRoom>()), room_(*own_room_), blocks_(room_.arrived) {
  noted_.reserve(plan.size());
  if (!plan.empty()) fetch(plan, gap);
}

PlannedMemory::PlannedMemory(MemoryRead& game, std::span<const ReadRange> plan, ReadPlanRoom& room,
                             std::uint64_t gap)
    : game_(game), room_(room), blocks_(room.arrived) {
  blocks_.clear();
  noted_.reserve(plan.size());
  if (!plan.empty()) fetch(plan, gap);
}

void PlannedMemory::fetch(std::span<const ReadRange> plan, std::uint64_t gap) {
  ReadPlanRoom& room = room_;
  // A match reads the same fields tick after tick: the blocks are made
  // again only when the plan is not the one they were made of.
  if (gap != room.gap || !std::ranges::equal(plan, room.planned)) {
    room.planned.assign(plan.begin(), plan.end());
    room.gap = gap;
    room.placed.clear();
    room.total = 0;
    for (const ReadRange& block : read_plan_blocks(plan, gap)) {
      room.placed.push_back({block.address, block.size, room.total});
      room.total += block.size;
    }
  }
  const std::size_t total = room.total;
  if (total == 0 || total > kReadBytesMax) return;
  // Every byte is written by the read before it is served.
  if (room.buffer_size < total) {
    room.buffer = std::make_unique_for_overwrite<std::uint8_t[]>(total);
    room.buffer_size = total;
  }
  const std::vector<Block> failed = fetch_blocks(room.placed);
  if (failed.empty()) return;

  // A block that failed holds a range that cannot be read, or a gap between
  // ranges that is not mapped: its ranges are read again on their own, into
  // the same room.
  std::vector<Block> retry;
  std::vector<ReadRange> inside;
  for (const Block& block : failed) {
    inside.clear();
    for (const ReadRange& range : plan)
      if (range.size != 0 && range.address >= block.address && range.end() <= block.address + block.size)
        inside.push_back(range);
    for (const ReadRange& range : read_plan_blocks(inside, 0))
      retry.push_back({range.address, range.size, block.offset + (range.address - block.address)});
  }
  // A range that fails again is not served from here: its reads go to the
  // game and fail there.
  (void)fetch_blocks(retry);
  std::ranges::sort(blocks_, {}, &Block::address);
}

std::vector<PlannedMemory::Block> PlannedMemory::fetch_blocks(std::span<const Block> blocks) {
  std::vector<ReadSpan>& spans = room_.spans;
  spans.clear();
  for (const Block& block : blocks)
    spans.push_back({block.address, std::span(room_.buffer.get() + block.offset, block.size)});
  game_.read_batch(spans);
  std::vector<Block> failed;
  for (std::size_t i = 0; i < blocks.size(); ++i) (spans[i].ok ? blocks_ : failed).push_back(blocks[i]);
  return failed;
}

bool PlannedMemory::serve(std::uint64_t address, std::span<std::uint8_t> out) const {
  auto after = std::ranges::upper_bound(blocks_, address, {}, &Block::address);
  if (after == blocks_.begin()) return false;
  const Block& block = *std::prev(after);
  if (address - block.address > block.size || out.size() > block.size - (address - block.address)) return false;
  if (!out.empty())
    std::memcpy(out.data(), room_.buffer.get() + block.offset + (address - block.address), out.size());
  return true;
}

void PlannedMemory::note(std::uint64_t address, std::size_t size) {
  if (size == 0 || size > kReadPlanRangeMax || noted_bytes_ + size > kReadPlanBytesMax) return;
  noted_.push_back({address, size});
  noted_bytes_ += size;
}

ReadResult<void> PlannedMemory::read_raw(std::uint64_t address, std::span<std::uint8_t> out) {
  if (serve(address, out)) {
    note(address, out.size());
    return {};
  }
  ReadResult<void> read = game_.read_into(address, out);
  if (read) note(address, out.size());
  return read;
}

std::size_t PlannedMemory::read_batch_raw(std::span<ReadSpan> spans) {
  std::vector<ReadSpan> rest;
  std::vector<std::size_t> rest_at;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    spans[i].ok = serve(spans[i].address, spans[i].out);
    if (!spans[i].ok) {
      rest.push_back(spans[i]);
      rest_at.push_back(i);
    }
  }
  if (!rest.empty()) {
    game_.read_batch(rest);
    for (std::size_t k = 0; k < rest.size(); ++k) spans[rest_at[k]].ok = rest[k].ok;
  }
  std::size_t filled = 0;
  for (const ReadSpan& span : spans) {
    if (!span.ok) continue;
    note(span.address, span.out.size());
    ++filled;
  }
  return filled;
}

}  // namespace qm::reader
