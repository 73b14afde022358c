#pragma once
// The game's resident match-history response as the history harvest reads
// it: 144-byte row objects laid back to back, each starting with the row
// class's vtable. A scan finds the candidate arrays across the game's
// memory; one open of the game then finds the vtable, decodes rows and
// looks again at an array found before. Which array is the player's is the
// harvest's choice.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/result.h"

namespace qm::reader {

class ScanMemory;

inline constexpr std::uint64_t kHistoryRowStride = 144;
inline constexpr std::uint32_t kHistoryRowsMax = 5000;

struct HistoryRowArray {
  std::uint64_t start = 0;
  std::uint32_t rows = 0;  // 2 to 5000
  bool operator==(const HistoryRowArray&) const = default;
};

// Scans the game's memory for rows of `vtable`; the error of opening the
// game for the scan.
Result<std::vector<HistoryRowArray>> region_scan_history(std::uint32_t pid, std::uint64_t vtable);

// What an array found before is now: gone (its first row no longer starts
// with the vtable), grown (a row of the vtable right after its end; `rows`
// counts them all again), or unchanged.
struct HistoryArrayLook {
  enum class Now { Gone, Grown, Unchanged };
  Now now = Now::Gone;
  std::uint32_t rows = 0;
};

// One open of the game for the rows, with the live tables and the client
// image's extent of `scans`. The handle closes with it.
class HistoryRowReader {
 public:
  // Opens the game `pid`, whose client image starts at `client_base`; the
  // display text of the open's error when it cannot.
  static Result<HistoryRowReader> open(std::uint32_t pid, std::uint64_t client_base,
                                       std::shared_ptr<const ScanMemory> scans);
  HistoryRowReader(HistoryRowReader&&) noexcept;
  HistoryRowReader& operator=(HistoryRowReader&&) noexcept;
  ~HistoryRowReader();

  // The size of the client image as the last attach that could read it saw
  // it.
  std::uint64_t client_image_size() const;
  // The row class's vtable, found in the client image through its run-time
  // type information; nothing when any step fails.
  std::optional<std::uint64_t> row_vtable_find();
  // Row `slot` of the array at `base` as a `message` object.
  Json row_json(std::uint64_t base, std::uint32_t slot, std::string_view message);
  // The array of `rows` rows at `base` now.
  HistoryArrayLook array_look(std::uint64_t base, std::uint32_t rows, std::uint64_t vtable);

 private:
  struct Game;
  explicit HistoryRowReader(std::unique_ptr<Game> game);
  std::unique_ptr<Game> game_;
};

}  // namespace qm::reader
