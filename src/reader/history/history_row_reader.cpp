/*
 * Reads match-history rows through one open of the game that lasts as long as the reader. `open`
 * ties the process memory to the client base and the shared scan tables; the other calls use these
 * to find the row vtable, decode a row or check an array again. The vtable found here is what
 * `array_look` expects back from its caller.
 */
#include "reader/history/history_row_reader.h"

#include "reader/history/history_row_class.h"
#include "reader/history/history_rows.h"
#include "reader/memory/process_memory.h"
#include "reader/memory/reader_error.h"
#include "reader/memory_scans/scan_memory.h"
#include "reader/reflect/proto_object.h"

namespace qm::reader {

// Holds a share of the scan tables, so they live at least as long as the reader. The image range
// is asked of them at each use, not stored.
struct HistoryRowReader::Game {
  ProcessMemory memory;
  std::uint64_t client_base = 0;
  std::shared_ptr<const ScanMemory> scans;

  ImageRange image() const { return scans->client_image(client_base); }
};

HistoryRowReader::HistoryRowReader(std::unique_ptr<Game> game) : game_(std::move(game)) {}
// Defined here, where `Game` is complete, because destroying it through the unique_ptr needs its
// full type. A moved-from reader holds no game and must not be asked anything.
HistoryRowReader::HistoryRowReader(HistoryRowReader&&) noexcept = default;
HistoryRowReader& HistoryRowReader::operator=(HistoryRowReader&&) noexcept = default;
HistoryRowReader::~HistoryRowReader() = default;

Result<HistoryRowReader> HistoryRowReader::open(std::uint32_t pid, std::uint64_t client_base,
                                                std::shared_ptr<const ScanMemory> scans) {
  auto opened = game_process_open_for_read(pid);
  if (!opened) return Err(reader_error_display(opened.error()));
  return HistoryRowReader(std::make_unique<Game>(Game{std::move(*opened), client_base, std::move(scans)}));
}

std::uint64_t HistoryRowReader::client_image_size() const { return game_->scans->client_image_size(); }

std::optional<std::uint64_t> HistoryRowReader::row_vtable_find() {
  return history_row_vtable_find(game_->memory, game_->image());
}

// The slot is not checked against the array's length; the caller keeps it in range. Slot 3 is read
// at base + 432.
Json HistoryRowReader::row_json(std::uint64_t base, std::uint32_t slot, std::string_view message) {
  const ImageRange image = game_->image();
  return proto_object_to_json(game_->scans->overlay, game_->memory, base + slot * kHistoryRowStride, message, image.lo,
                              image.hi, kProtoDepth);
}

// Two words decide: the first row's and the one just past the end. For 10 rows the second lies at
// base + 1440. The rows in between are not checked again, and a recount starts at `rows`.
HistoryArrayLook HistoryRowReader::array_look(std::uint64_t base, std::uint32_t rows, std::uint64_t vtable) {
  using Now = HistoryArrayLook::Now;
  MemoryRead& memory = game_->memory;
  auto first = memory.read_u64(base);
  if (!first || *first != vtable) return {Now::Gone, rows};
  // At the row limit an array cannot count as grown, so nothing past its end is read.
  if (rows < kHistoryRowsMax) {
    auto next = memory.read_u64(base + rows * kHistoryRowStride);
    if (next && *next == vtable) return {Now::Grown, history_entries_count(memory, base, rows, vtable)};
  }
  return {Now::Unchanged, rows};
}

}  // namespace qm::reader
