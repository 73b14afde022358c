/*
 * Settles where six reply fields lie inside a game object and reads such an object into a record.
 * The compiled table gives the first answer, which is then looked for in the u32 array that the
 * game's reflection data leads to. A run found in that array replaces it only when the table's own
 * run is absent and exactly one candidate fits. The outcome is kept per client base, so callers
 * pass the same SaltsOffsetsMemory each time and hand the offsets they get to the node reader.
 */
#include "reader/memory_scans/salts.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "diag/log.h"
#include "reader/fieldtables/proto_fields.h"
#include "reader/reflect_live/descriptor_table.h"

namespace qm::reader {
namespace {

constexpr std::string_view kPostmatchTarget = QM_TARGET("reader::postmatch");
constexpr std::string_view kResponseMessage = "CMsgClientToGCGetMatchMetaDataResponse";
constexpr std::string_view kGcMessagesFile = "citadel_gcmessages_client.proto";
// The position of a name here is its index in SaltsOffsets, and salts_node_read picks fields by
// that index. Reordering the names would swap record members without any error.
constexpr std::string_view kSaltsFields[] = {"result",          "replay_salt",     "metadata_salt",
                                             "replay_valid_through", "replay_group_id", "replay_processing_through"};

// Reads e[p] to e[p + 5] unchecked, so the caller must ensure p + 6 <= e.size().
bool run_at(std::span<const std::uint32_t> e, std::size_t p, const SaltsOffsets& offsets) {
  for (std::size_t k = 0; k < 6; ++k) {
    if (e[p + k] != offsets[k]) return false;
  }
  return true;
}

// What the entries say about the salts offsets: whether to use the answer
// (validated or healed) and the answer.
std::pair<bool, std::optional<SaltsOffsets>> offsets_from_reflection(MemoryRead& memory, ImageRange client,
                                                                     const std::optional<SaltsOffsets>& fixed) {
  const std::uint64_t client_base = client.lo;
  auto location = descriptor_table_locate(memory, client_base, client.hi - client.lo, kGcMessagesFile);
  // False tells salts_response_read to fall back to the table's offsets, which may themselves be
  // empty.
  if (!location) return {false, fixed};
  const std::vector<std::uint32_t> entries =
      relative_u32s_read(memory, client_base, location->offsets_offset, kReflectionOffsetsRead);
  if (entries.empty()) {
    log::emit(log::Level::Warn, kPostmatchTarget, "salts self-heal: reflection offsets array unreadable; using static offsets");
    return {false, fixed};
  }
  // Without table offsets there is nothing to validate, and the search for candidates starts at
  // once.
  if (fixed) {
    for (std::size_t p = 0; p + 6 <= entries.size(); ++p) {
      if (run_at(entries, p, *fixed)) {
        log::emit(log::Level::Debug, kPostmatchTarget, "salts offsets validated against live reflection (static table current)");
        return {true, fixed};
      }
    }
    log::emit(log::Level::Warn, kPostmatchTarget,
              "salts self-heal: static salts offsets NOT present in the live reflection array — the table looks stale "
              "(regenerate per docs/update-runbook.md §3); attempting heal");
  }
  const std::vector<SaltsOffsets> candidates = salts_candidate_runs(entries);
  // One candidate is the only clear answer: with none there is nothing to use, and with several
  // nothing tells them apart. An equal run that turns up again after a different one counts as a
  // second candidate.
  if (candidates.size() == 1) {
    log::emit(log::Level::Warn, kPostmatchTarget,
              fmt::format("salts self-heal: using live-derived offsets [{}] (static table stale)",
                          fmt::join(candidates[0], ", ")));
    return {true, candidates[0]};
  }
  log::emit(log::Level::Warn, kPostmatchTarget,
            fmt::format("salts self-heal: {} candidate runs — ambiguous, keeping static offsets (salts reads will "
                        "fail-safe to nothing if they're truly stale)",
                        candidates.size()));
  return {false, fixed};
}

}  // namespace

std::optional<SaltsOffsets> salts_static_offsets() {
  auto table = proto_fields_lookup(kResponseMessage);
  if (!table || !*table) return std::nullopt;
  SaltsOffsets offsets{};
  for (std::size_t k = 0; k < 6; ++k) {
    auto rows = **table;
    auto it = std::find_if(rows.begin(), rows.end(), [&](const ProtoFieldEntry& r) { return r.field_name == kSaltsFields[k]; });
    // One missing field voids the whole answer, so a caller never gets a partly filled array.
    if (it == rows.end()) return std::nullopt;
    offsets[k] = it->offset;
  }
  return offsets;
}

std::vector<SaltsOffsets> salts_candidate_runs(std::span<const std::uint32_t> e) {
  std::vector<SaltsOffsets> out;
  const std::size_t n = e.size();
  // The window that would start at n - 6 is not examined: maximality needs
  // the entry after it.
  for (std::size_t i = 0; i + 7 <= n; ++i) {
    bool stepped = true;
    // Entries 24, 28, 32, 36, 40, 44 pass; a single gap or repeat ends the check early.
    for (std::size_t k = 1; k < 6 && stepped; ++k) stepped = e[i + k] == e[i + k - 1] + 4u;
    if (!stepped) continue;
    if (e[i] < 16 || e[i] % 4 != 0 || e[i + 5] >= 65536) continue;
    // These two tests keep only runs of exactly six. In 16, 20, 24, 28, 32, 36, 40 the window at
    // 16 fails because 40 follows it, and the window at 20 fails because 16 precedes it.
    if (i > 0 && e[i - 1] == e[i] - 4u) continue;
    if (e[i + 6] == e[i + 5] + 4u) continue;
    SaltsOffsets run;
    for (std::size_t k = 0; k < 6; ++k) run[k] = e[i + k];
    if (out.empty() || out.back() != run) out.push_back(run);
  }
  return out;
}

std::optional<SaltsOffsets> salts_response_read(MemoryRead& memory, ImageRange client, SaltsOffsetsMemory& remembered) {
  const std::uint64_t client_base = client.lo;
  const std::optional<SaltsOffsets> fixed = salts_static_offsets();
  using Known = std::optional<std::optional<SaltsOffsets>>;
  // The outer optional says whether this base was settled before, the inner one whether there are
  // offsets. A settled base without offsets therefore returns nothing at once instead of reading
  // the reflection again.
  const Known known = remembered.found.with([&](const SaltsOffsetsFound& found) -> Known {
    if (!found.filled || found.client_base != client_base) return std::nullopt;
    return found.use ? std::optional(found.offsets) : fixed;
  });
  if (known) return *known;
  auto [use, offsets] = offsets_from_reflection(memory, client, fixed);
  // A failed lookup is stored too, with `use` false, so the next call for this base goes straight
  // to the table's offsets.
  remembered.found.put(SaltsOffsetsFound{true, client_base, use, offsets.value_or(SaltsOffsets{})});
  return offsets;
}

std::vector<std::uint32_t> relative_u32s_read(MemoryRead& memory, std::uint64_t client_base, std::uint64_t offset,
                                              std::size_t count) {
  auto bytes = memory.read_bytes(client_base + offset, count * 4);
  if (!bytes) return {};
  std::vector<std::uint32_t> out(count);
  std::memcpy(out.data(), bytes->data(), count * 4);
  return out;
}

std::optional<SaltsRecord> salts_node_read(MemoryRead& memory, std::uint64_t match_id_field,
                                           const SaltsOffsets& offsets, ImageRange image) {
  // A field at 2^64 - 8 would make the sum wrap to address 0.
  if (match_id_field + 8 == 0) return std::nullopt;
  auto holder = memory.read_u64(match_id_field + 8);
  // The holder and the object must lie outside the client image, while the object's first word
  // must point into it, as a vtable pointer does. This sorts out chance occurrences of a match id.
  if (!holder || *holder <= 0x10000 || image.contains(*holder)) return std::nullopt;
  auto object = memory.read_u64(*holder);
  if (!object || *object <= 0x10000 || image.contains(*object)) return std::nullopt;
  auto vtable = memory.read_u64(*object);
  if (!vtable || !image.contains(*vtable)) return std::nullopt;
  // An unreadable field becomes 0 and does not fail the record. If the result field is the
  // unreadable one, salts_usable later turns the record down.
  auto field = [&](std::size_t k) { return memory.read_u32(*object + offsets[k]).value_or(0); };
  return SaltsRecord{.cluster = field(4),
                     .metadata_salt = field(2),
                     .replay_salt = field(1),
                     .result = field(0),
                     .valid_through = field(3),
                     .processing_through = field(5)};
}

bool salts_usable(const SaltsRecord& record) {
  return record.result == 1 && (record.cluster != 0 || record.metadata_salt != 0 || record.replay_salt != 0);
}

}  // namespace qm::reader
