/*
 * Answers the console's questions about live memory: address text is parsed, counts and strides
 * are clamped, and what is read comes back as rows of text. A single object goes to the explorer
 * whole. A vector is split by its type: elements whose type has a schema layout become one summary
 * row apiece, others are rendered as single values. The element loops read through a ReadMemo made
 * for that one call, so the rows of a reply share their reads while the next call sees memory
 * afresh. In the value loops an unreadable element becomes 0 and the rows after it still follow.
 */
#include "reader/commands/memory_explorer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "reader/explorer/explorer.h"
#include "reader/explorer/explorer_values.h"
#include "reader/memory/reader_error.h"
#include "reader/commands/hex_number.h"
#include "reader/commands/read_memo.h"
#include "reader/schema/schema_class_fields.h"
#include "reader/schema/schema_lookups.h"
#include "util/utf8.h"

namespace qm::reader {
namespace {

// Past the last field's offset, the widest value the explorer renders from
// the field's own place (a transform: eight floats).
constexpr std::uint64_t kWidestValue = 32;
// An element extent beyond this is a layout read from garbage; its fields
// are then read one by one.
constexpr std::uint64_t kElementBlockMax = 1u << 20;

// A missing process gives nothing. The entity system is passed on as it is, present or not, so its
// absence does not stop a read by address here.
std::optional<ExplorerContext> context_of(Attached& game) {
  if (!game.process) return std::nullopt;
  return ExplorerContext{game.entity_system, *game.process, game.schema, game.entity_class_names};
}

// Padded to sixteen digits, so 255 reads 0x00000000000000ff and the raw texts of a list line up.
std::string raw_text(std::uint64_t value) { return fmt::format("0x{:016x}", value); }

// The clamps in inspect_node_rows keep the row's offset within 32 bits: at most 1023 * 65536 =
// 67043328.
ExplorerField element_row(std::uint64_t index, std::uint64_t stride, std::string_view type_name,
                          RenderedValue rendered, std::uint64_t raw) {
  return {fmt::format("[{}]", index), std::string(type_name), std::move(rendered.value), raw_text(raw),
          std::string(), std::move(rendered.node), static_cast<std::uint32_t>(index * stride)};
}

// The first six rows that say something, "name=value" joined by two spaces.
std::string embedded_summary(const std::vector<ExplorerField>& rows) {
  std::string out;
  std::size_t taken = 0;
  for (const ExplorerField& row : rows) {
    // The test is on the rendered text. Rows skipped here do not count toward the limit.
    if (row.value.empty() || row.value == "0" || row.value == "0.0000") continue;
    // Compared before it is raised, so six pairs pass and the seventh row worth showing ends the
    // loop.
    if (taken++ == kSummaryPairsMax) break;
    if (!out.empty()) out += "  ";
    out += row.name + "=" + row.value;
  }
  return out;
}

// The block size that covers the fields of one element, or 0 when no block should be read. The
// largest offset is searched for, so the fields may come in any order: a last field at 0x100 gives
// 256 + 32 = 288 bytes. Taken as unsigned, a negative offset would become a huge one and fail the
// limit.
std::uint64_t element_extent(const std::vector<SchemaField>& fields) {
  std::uint64_t last = 0;
  for (const SchemaField& field : fields) last = std::max<std::uint64_t>(last, static_cast<std::uint32_t>(field.offset));
  const std::uint64_t extent = last + kWidestValue;
  return fields.empty() || extent > kElementBlockMax ? 0 : extent;
}

// Elements that are objects of a schema class: the class's fields are
// collected once, and each element is read as one block.
std::vector<ExplorerField> embedded_elements(const ExplorerContext& game, std::uint64_t layout,
                                             std::string_view type_name, std::uint64_t base, std::uint64_t count,
                                             std::uint64_t stride) {
  // Fields and values are read through the memo by a second context that differs from the caller's
  // in its memory alone. Rendering with the caller's context instead would go to the game for each
  // piece again.
  ReadMemo memo(game.memory);
  const ExplorerContext context{game.entity_system, memo, game.schema, game.class_names};
  const std::vector<SchemaField> fields = schema_class_fields_collect(memo, layout);
  const std::uint64_t extent = element_extent(fields);
  std::vector<ExplorerField> rows;
  rows.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t element = base + i * stride;
    // Replaces the previous element's block, so one block is held at a time. An extent of 0 just
    // drops the old one.
    memo.prefetch(element, extent);
    std::string summary = embedded_summary(explorer_rows_at(context, fields, element));
    // An element with nothing to show still gets a row, so the indices have no gaps. Its raw
    // column carries the element's address, as an object has no single 8-byte value.
    if (summary.empty()) summary = "{embedded} @" + explorer_hex(element);
    rows.push_back(element_row(i, stride, type_name, {std::move(summary), explorer_class_node(type_name, element)},
                               element));
  }
  return rows;
}

// A run of 8-byte values that fits one block is read as one.
void prefetch_run(ReadMemo& memo, std::uint64_t base, std::uint64_t count, std::uint64_t stride) {
  // From the start of the first value to the end of the last: four values 16 bytes apart need 3 *
  // 16 + 8 = 56 bytes. For a count of 0 the subtraction wraps, and the count test below then skips
  // the prefetch. The last test there keeps the end of the block from passing the top of the
  // address space.
  const std::uint64_t extent = (count - 1) * stride + 8;
  if (count != 0 && extent <= kElementBlockMax && base <= UINT64_MAX - extent) memo.prefetch(base, extent);
}

std::vector<ExplorerField> plain_elements(const ExplorerContext& game, std::string_view type_name,
                                          std::uint64_t base, std::uint64_t count, std::uint64_t stride) {
  ReadMemo memo(game.memory);
  const ExplorerContext context{game.entity_system, memo, game.schema, game.class_names};
  prefetch_run(memo, base, count, stride);
  std::vector<ExplorerField> rows;
  rows.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t element = base + i * stride;
    // Eight bytes are read whatever the stride, so with a stride of 4 the raw value also holds the
    // next element's four bytes. A failed read looks the same as a stored zero.
    const std::uint64_t raw = memo.read_u64(element).value_or(0);
    rows.push_back(element_row(i, stride, type_name, explorer_field_render(context, element, raw, type_name, 0), raw));
  }
  return rows;
}

// A group of the dump: "+0x010: 10 11 12 13  ".
void append_group(std::string& out, std::size_t group, std::span<const std::uint8_t> bytes) {
  // The label is the group's distance in bytes from the start of the dump: group 4 is labelled
  // +0x020.
  fmt::format_to(std::back_inserter(out), "+0x{:03x}: ", group * 8);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ' ';
    fmt::format_to(std::back_inserter(out), "{:02x}", bytes[i]);
  }
  out += "  ";
}

}  // namespace

// Built on the first call and shared by later ones. The key is "class", a reserved word in C++, so
// the member has another name.
const record::Codec& codec_for(record::Tag<EntityRef>) {
  static const record::RecordCodec codec(
      "EntityRef", {record::required<&EntityRef::class_name>("class"), record::required<&EntityRef::addr>("addr")});
  return codec;
}

const record::Codec& codec_for(record::Tag<ArrayRow>) {
  static const record::RecordCodec codec("ArrayRow", {record::required<&ArrayRow::index>("index"),
                                                      record::required<&ArrayRow::addr>("addr"),
                                                      record::required<&ArrayRow::raw>("raw"),
                                                      record::required<&ArrayRow::i32>("i32"),
                                                      record::required<&ArrayRow::u32>("u32"),
                                                      record::required<&ArrayRow::f32>("f32")});
  return codec;
}

std::vector<EntityRef> list_entities_rows(Attached& game) {
  std::vector<EntityRef> entities;
  if (game.process && game.entity_system) {
    if (auto listed = entity_list_summary(*game.process, game.entity_class_names, *game.entity_system)) {
      entities.reserve(listed->size());
      // The names come out of game memory and may hold bytes that are not UTF-8, hence the lossy
      // conversion before they go into a reply.
      for (auto& [class_name, address] : *listed) entities.push_back({utf8_lossy(class_name), explorer_hex(address)});
    }
  }
  std::stable_sort(entities.begin(), entities.end());
  return entities;
}

std::vector<ExplorerField> inspect_entity_rows(Attached& game, std::string_view class_name, std::string_view addr) {
  // Zero is the mark of text that gave no address, so an address of zero is refused along with it.
  const std::uint64_t address = hex_number_parse(addr);
  const auto context = context_of(game);
  if (address == 0 || !context) return {};
  return explorer_node_list(*context, class_name, address);
}

std::vector<ExplorerField> inspect_node_rows(Attached& game, std::string_view kind, std::string_view type_name,
                                             std::string_view addr, std::uint64_t count, std::uint64_t stride) {
  const std::uint64_t address = hex_number_parse(addr);
  const auto context = context_of(game);
  if (address == 0 || !context) return {};
  // Count and stride matter to vectors alone; for other kinds they are ignored, so zeros there do
  // no harm.
  if (kind != "vector") return explorer_node_list(*context, type_name, address);
  if (stride == 0) return {};
  const std::uint64_t s = std::min(stride, kStrideMax);
  // Lowered rather than refused: a count of 5000 shows the first 1024 elements. A count of 0
  // passes through to loops that add no rows.
  const std::uint64_t n = std::min(count, kNodeElementsMax);
  // Pointers and templates are values even where a class shares the name.
  const bool plain = type_name.find_first_of("*<") != std::string_view::npos;
  // A type name without a schema class also ends up as plain values.
  const std::optional<std::uint64_t> layout =
      plain ? std::nullopt : schema_class_layout(context->schema, context->memory, type_name);
  return layout ? embedded_elements(*context, *layout, type_name, address, n, s)
                : plain_elements(*context, type_name, address, n, s);
}

std::vector<ArrayRow> read_array_rows(Attached& game, std::string_view addr, std::uint64_t count,
                                      std::uint64_t stride) {
  const std::uint64_t address = hex_number_parse(addr);
  if (!game.process || stride == 0 || address == 0 || count == 0) return {};
  const std::uint64_t s = std::min(stride, kStrideMax);
  const std::uint64_t n = std::min(count, kArrayRowsMax);
  ReadMemo memo(*game.process);
  prefetch_run(memo, address, n, s);
  std::vector<ArrayRow> rows;
  rows.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t element = address + i * s;
    const std::uint64_t raw = memo.read_u64(element).value_or(0);
    // The number columns show the low half alone: a raw value of 0x000000013f800000 gives
    // 1065353216 for both integers and the float 1, and the upper 1 shows in the raw text only.
    const auto low = static_cast<std::uint32_t>(raw);
    rows.push_back({i, explorer_hex(element), raw_text(raw), static_cast<std::int32_t>(low), low,
                    explorer_float_text(std::bit_cast<float>(low))});
  }
  return rows;
}

std::string read_raw_text(Attached& game, std::string_view addr, std::uint64_t len) {
  if (!game.process) return std::string(kNotAttachedText);
  const std::uint64_t address = hex_number_parse(addr);
  if (address == 0) return "bad address";
  // One read serves the whole dump, and if it fails the loop has nothing to do and the text is
  // empty.
  const auto bytes =
      game.process->read_bytes(address, std::min(len, kRawBytesMax)).value_or(std::vector<std::uint8_t>());
  std::string out;
  // The last group may be short: 20 bytes give groups of 8, 8 and 4. The line break comes before
  // groups 4, 8 and so on, so a line covers 32 bytes.
  for (std::size_t at = 0, group = 0; at < bytes.size(); at += 8, ++group) {
    if (group != 0 && group % 4 == 0) out += '\n';
    append_group(out, group, std::span(bytes).subspan(at, std::min<std::size_t>(8, bytes.size() - at)));
  }
  return out;
}

}  // namespace qm::reader
