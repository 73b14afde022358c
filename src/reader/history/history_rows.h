#pragma once
// The rows of the game's resident match-history response: 144-byte objects
// laid back to back, each starting with the row class's vtable. The scan
// finds them by that address across the game's memory and groups them into
// candidate arrays; which array is the player's is the harvest's choice.
#include <cstdint>
#include <span>
#include <vector>

#include "reader/memory/memory_read.h"
#include "util/result.h"

namespace qm::reader {

inline constexpr std::uint64_t kHistoryRowStride = 144;
inline constexpr std::uint32_t kHistoryRowsMax = 5000;
inline constexpr std::size_t kHistoryArraysMax = 8;
inline constexpr std::uint32_t kHistoryCountBatch = 64;

struct HistoryRowArray {
  std::uint64_t start = 0;
  std::uint32_t rows = 0;  // 2 to 5000
  bool operator==(const HistoryRowArray&) const = default;
};

// The index of the first row from `first` on that does not start with
// `vtable` (or cannot be read), at most 5000. Rows are read 64 at a time;
// a batch that cannot be read whole is checked row by row, and counting
// ends with that batch.
std::uint32_t history_entries_count(MemoryRead& memory, std::uint64_t start, std::uint32_t first, std::uint64_t vtable);

// Longest first, equal lengths lowest address first.
void history_arrays_sort(std::vector<HistoryRowArray>& arrays);

// Runs of hits one row apart among `hits` (ascending, without repeats),
// lone hits included as runs of 1.
std::vector<HistoryRowArray> history_runs_group(std::span<const std::uint64_t> hits);

// The candidate arrays among the aligned hits of `vtable` in `hits`
// (any order, repeats allowed): runs of two or more, each as long as its
// run or its count, at most 5000, the 8 longest.
std::vector<HistoryRowArray> history_arrays_of(MemoryRead& memory, std::vector<std::uint64_t> hits,
                                               std::uint64_t vtable);

// Scans the game's memory for rows of `vtable`; the error of opening the
// game for the scan.
Result<std::vector<HistoryRowArray>> region_scan_history(std::uint32_t pid, std::uint64_t vtable);

}  // namespace qm::reader
