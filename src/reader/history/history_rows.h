#pragma once
// The scan for the rows of the game's resident match-history response
// (history_row_reader.h): the hits of the row class's vtable across the
// game's memory, grouped into candidate arrays.
#include <cstdint>
#include <span>
#include <vector>

#include "reader/history/history_row_reader.h"
#include "reader/memory/memory_read.h"
#include "util/result.h"

namespace qm::reader {

inline constexpr std::size_t kHistoryArraysMax = 8;
inline constexpr std::uint32_t kHistoryCountBatch = 64;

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

}  // namespace qm::reader
