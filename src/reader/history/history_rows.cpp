/*
 * Turns scattered hits of the row vtable into a short list of candidate arrays. The scan collects
 * aligned hits, which are sorted, freed of repeats and joined into runs one row apart; the longest
 * runs are then counted again in the game's memory. That memory can change between the scan and
 * the count, so both lengths are weighed.
 */
#include "reader/history/history_rows.h"

#include <algorithm>
#include <cstring>

#include "reader/memory_scans/scan_engine.h"
#include "reader/memory_scans/scan_region.h"

namespace qm::reader {
namespace {

// The batch of `count` rows at `index` when it cannot be read whole.
std::uint32_t rows_one_by_one(MemoryRead& memory, std::uint64_t start, std::uint32_t index, std::uint32_t count,
                              std::uint64_t vtable) {
  // An unreadable row ends the count just as a foreign one does.
  for (std::uint32_t k = 0; k < count; ++k) {
    auto word = memory.read_u64(start + kHistoryRowStride * (index + k));
    if (!word || *word != vtable) return index + k;
  }
  return index + count;
}

}  // namespace

std::uint32_t history_entries_count(MemoryRead& memory, std::uint64_t start, std::uint32_t first,
                                    std::uint64_t vtable) {
  // A null start has no rows to read, so the count stays where it began.
  if (start == 0) return first;
  std::vector<std::uint8_t> batch(kHistoryRowStride * kHistoryCountBatch);
  for (std::uint32_t index = first; index < kHistoryRowsMax;) {
    // The last batch is cut to the limit: from row 0, 78 full batches reach row 4992 and the last
    // one holds 8.
    const std::uint32_t count = std::min(kHistoryCountBatch, kHistoryRowsMax - index);
    std::span<std::uint8_t> rows(batch.data(), kHistoryRowStride * count);
    // An array can end shortly before unreadable memory, which fails the whole batch though its
    // first rows are good. Checking them singly keeps those rows.
    if (!memory.read_into(start + kHistoryRowStride * index, rows)) {
      return rows_one_by_one(memory, start, index, count, vtable);
    }
    for (std::uint32_t k = 0; k < count; ++k) {
      if (value_at<std::uint64_t>(rows, kHistoryRowStride * k) != vtable) return index + k;
    }
    index += count;
  }
  // The maximum matters when `first` is already past the limit: the loop does not run and the
  // count must not shrink.
  return std::max(first, kHistoryRowsMax);
}

void history_arrays_sort(std::vector<HistoryRowArray>& arrays) {
  // The address breaks ties, so the same arrays come out in the same order on every scan.
  std::sort(arrays.begin(), arrays.end(), [](const HistoryRowArray& a, const HistoryRowArray& b) {
    return a.rows != b.rows ? a.rows > b.rows : a.start < b.start;
  });
}

std::vector<HistoryRowArray> history_runs_group(std::span<const std::uint64_t> hits) {
  std::vector<HistoryRowArray> runs;
  for (std::uint64_t hit : hits) {
    // Only the latest run can grow, hence the need for ascending hits. 0x1000, 0x1090 and 0x1120
    // make one run of 3, as a row is 0x90 bytes; 0x2000 then starts another.
    if (!runs.empty() && hit == runs.back().start + kHistoryRowStride * runs.back().rows) {
      ++runs.back().rows;
    } else {
      runs.push_back({hit, 1});
    }
  }
  return runs;
}

std::vector<HistoryRowArray> history_arrays_of(MemoryRead& memory, std::vector<std::uint64_t> hits,
                                               std::uint64_t vtable) {
  std::sort(hits.begin(), hits.end());
  // A repeated hit would not continue its run and would split the array in two.
  hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
  std::vector<HistoryRowArray> runs = history_runs_group(hits);
  history_arrays_sort(runs);

  std::vector<HistoryRowArray> arrays;
  for (const HistoryRowArray& run : runs) {
    // Runs come longest first, so the cap drops the shortest by hits. Recounting happens only for
    // runs kept, which bounds the memory reads.
    if (arrays.size() == kHistoryArraysMax) break;
    if (run.rows < 2) continue;
    const std::uint32_t counted = history_entries_count(memory, run.start, 0, vtable);
    // The larger length wins: a run of 12 hits whose memory now counts 5 stays at 12, and one that
    // counts 20 becomes 20.
    arrays.push_back({run.start, std::min(std::max(run.rows, counted), kHistoryRowsMax)});
  }
  // Counting can only lengthen a run; the order stays by what was counted.
  history_arrays_sort(arrays);
  return arrays;
}

Result<std::vector<HistoryRowArray>> region_scan_history(std::uint32_t pid, std::uint64_t vtable) {
  Result<ScanProcess> process = scan_process_open(pid);
  if (!process) return std::unexpected(process.error());
  // The needle is the vtable address as its eight bytes lie in memory.
  std::uint8_t needle[sizeof vtable];
  std::memcpy(needle, &vtable, sizeof vtable);
  std::vector<std::uint64_t> hits = TRY(region_scan_fanout<std::uint64_t>(
      process->memory, process->regions,
      [&](std::span<const std::uint8_t> chunk, std::uint64_t address, std::vector<std::uint64_t>& found) {
        needle_positions(chunk, needle, 1, [&](std::size_t at) {
          // Row objects start at multiples of 8. The test uses the position in the chunk, so it
          // holds for the address only when the chunk itself starts at such a multiple.
          if (at % 8 == 0) found.push_back(address + at);
        });
      }));
  return history_arrays_of(process->memory, std::move(hits), vtable);
}

}  // namespace qm::reader
