/*
 * Writes two text reports by walking the game's entities and reading each match's data from
 * process memory. Both first rule out a game without a process or entity system, then gather
 * entities, append lines to one string, and answer with a fixed sentence if that string stays
 * empty. Field offsets come from the schema where it has them; the layout of a single stat is
 * fixed here. A value that cannot be read shows as 0 or None, so a report goes on past it.
 */
#include "reader/commands/live_dumps.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include <fmt/format.h>

#include "reader/entity/entity_list.h"
#include "reader/explorer/explorer.h"
#include "reader/explorer/explorer_values.h"
#include "reader/memory/reader_error.h"
#include "reader/modifiers/modifier_list.h"
#include "reader/commands/read_memo.h"
#include "reader/schema/schema_lookups.h"

namespace qm::reader {
namespace {

constexpr std::string_view kPawnClass = "C_CitadelPlayerPawn";
// Matched anywhere in a class name, so several entity classes can qualify.
constexpr std::string_view kTrackedStatsMark = "TrackedStatsEntity";
constexpr std::string_view kTrackedStatClass = "TrackedStatNetworkData_t";
constexpr std::uint32_t kTrackedStatsFallback = 1520;
// Agrees with the two offsets below: the value begins at 52 and is 4 bytes long, so it ends at 56.
constexpr std::uint32_t kTrackedStatSizeFallback = 56;
constexpr std::uint64_t kStatId = 48;     // u32
constexpr std::uint64_t kStatValue = 52;  // i32

// The fixed answer when there is nothing to walk, or none.
std::optional<std::string> unreadable_game(const Attached& game) {
  // The process is tested first, and the dumps dereference both pointers only after this returned
  // nothing.
  if (!game.process) return live_dumps_not_attached_text();
  if (!game.entity_system) return "no entity_system global";
  return std::nullopt;
}

// The view points into the caller's string, which has to outlive its use; here that is the one
// format call.
std::string_view or_dash(const std::string& text) { return text.empty() ? std::string_view("-") : text; }

std::string some_or_none(const std::optional<std::int32_t>& value) {
  return value ? fmt::format("Some({})", *value) : std::string("None");
}

// An offset the schema lacks and a failed read give the same empty result, printed as "None".
std::optional<std::int32_t> field_i32(Attached& game, std::string_view class_name, std::uint64_t entity,
                                      std::string_view field) {
  const auto offset = schema_field_offset(game.schema, class_name, field);
  if (!offset) return std::nullopt;
  auto value = game.process->read_i32(entity + *offset);
  return value ? std::optional(*value) : std::nullopt;
}

void append_pawn(std::string& out, Attached& game, const EntityList& entities, std::size_t index,
                 std::uint64_t pawn) {
  const auto modifiers =
      modifier_list_read(*game.process, entities, game.schema, game.token_map, pawn, game.modifier_class_names);
  // Appends to the shared string, so each pawn's block follows the previous one.
  auto to = std::back_inserter(out);
  fmt::format_to(to, "pawn{} @{} modifiers={}\n", index, explorer_hex(pawn), modifiers.size());
  for (std::size_t j = 0; j < modifiers.size(); ++j) {
    const ModifierEntry& m = modifiers[j];
    fmt::format_to(to, "  [{}] {}  src={} dur={:.1f} stacks={}/{}{}\n", j, m.class_name, or_dash(m.source_name),
                   m.duration, m.stack_count, m.max_stack_count, m.disabled ? " (disabled)" : "");
    fmt::format_to(to, "      caster={} ability={}\n", or_dash(m.caster_class), or_dash(m.ability_class));
  }
}

void append_tracked_stats(std::string& out, Attached& game, std::string_view class_name, std::uint64_t entity,
                          std::uint32_t stat_size) {
  MemoryRead& memory = *game.process;
  // The vector's count lies at its start and the pointer to its elements 8 bytes further on.
  // Without a schema entry the fallback offset is used.
  const std::uint32_t vector =
      schema_field_offset(game.schema, class_name, "m_vecTrackedStats").value_or(kTrackedStatsFallback);
  // A failed read counts as 0, so the header says stats=0 and no stat lines follow.
  const std::int32_t count = memory.read_i32(entity + vector).value_or(0);
  const std::optional<std::uint64_t> array = [&]() -> std::optional<std::uint64_t> {
    auto read = memory.read_u64(entity + vector + 8);
    return read ? std::optional(*read) : std::nullopt;
  }();
  auto to = std::back_inserter(out);
  fmt::format_to(to, "{} @{} slot={} team={} stats={} (stride {})\n", class_name, explorer_hex(entity),
                 some_or_none(field_i32(game, class_name, entity, "m_nPlayerSlot")),
                 some_or_none(field_i32(game, class_name, entity, "m_nTeam")), count, stat_size);
  // The cast lets one comparison reject both bad cases: a count of -1 becomes 4294967295, far
  // above 512. The header line is already written by then and still shows the raw count.
  if (!array || *array == 0 || static_cast<std::uint32_t>(count) > kTrackedStatsMax) return;

  const std::uint32_t lines = std::min(static_cast<std::uint32_t>(count), kTrackedStatLinesMax);
  // Needed before the length below: with zero lines, lines - 1 would wrap around to 4294967295.
  if (lines == 0) return;
  // The printed elements lie in one run: one read for all of them.
  ReadMemo run(memory);
  // The length runs to the end of the last value, not of the last element. For 3 lines of stride
  // 56 it is 2 * 56 + 52 + 4 = 168 bytes.
  run.prefetch(*array, std::uint64_t{lines - 1} * stat_size + kStatValue + 4);
  for (std::uint32_t i = 0; i < lines; ++i) {
    // Widened to 64 bits before multiplying, so the product cannot wrap at 32 bits.
    const std::uint64_t element = *array + std::uint64_t{i} * stat_size;
    const std::uint32_t id = run.read_u32(element + kStatId).value_or(0);
    const std::int32_t value = run.read_i32(element + kStatValue).value_or(0);
    fmt::format_to(to, "    stat {} = {}\n", upgrade_name_lookup(game.token_map, id), value);
  }
}

}  // namespace

std::string live_dumps_not_attached_text() {
  return std::string(kNotAttachedText) + ": " + reader_error_display(ReaderError::not_attached());
}

std::string dump_modifiers_text(Attached& game) {
  if (auto fixed = unreadable_game(game)) return *fixed;
  // A failed walk becomes an empty list and so ends in "no player pawns".
  const EntityList entities =
      entity_list_walk(*game.process, game.entity_class_names, *game.entity_system).value_or(EntityList());
  std::string out;
  const auto pawns = entities_of_class(entities.entries, kPawnClass);
  // Over the cap the answer is the cap's text alone; no pawn is printed, not even the first ones.
  if (!game.process->count_within(caps::kPlayerPawns, pawns.size()))
    return count_cap_text(caps::kPlayerPawns, pawns.size());
  for (std::size_t i = 0; i < pawns.size(); ++i) append_pawn(out, game, entities, i, pawns[i]);
  return out.empty() ? std::string("no player pawns") : out;
}

std::string dump_tracked_stats_text(Attached& game) {
  if (auto fixed = unreadable_game(game)) return *fixed;
  auto entities = entity_list_summary(*game.process, game.entity_class_names, *game.entity_system);
  std::string out;
  if (entities) {
    // Looked up once, since the stride is the same for every entity in the loop.
    const std::uint32_t stat_size =
        schema_class_size(game.schema, *game.process, kTrackedStatClass).value_or(kTrackedStatSizeFallback);
    for (const auto& [class_name, address] : *entities)
      if (class_name.find(kTrackedStatsMark) != std::string::npos)
        append_tracked_stats(out, game, class_name, address, stat_size);
  }
  return out.empty() ? std::string("no *TrackedStatsEntity instances live") : out;
}

}  // namespace qm::reader
