#include "reader/commands/console_commands.h"

#include "reader/core/game_reader.h"
#include "reader/commands/live_dumps.h"
#include "reader/commands/memory_explorer.h"
#include "reader/commands/schema_search_command.h"

namespace qm::reader {
namespace {

using commands::CommandContext;

// Looks up the reader, decodes the arguments with `decode` (state first,
// then arguments, as every command does), then runs `read` under the lock.
template <typename Decode, typename Read>
commands::CommandBody locked_read(Decode decode, Read read) {
  return [decode, read](CommandContext& c) -> Result<Json> {
    auto reader = TRY(c.state<GameReader>("state"));
    auto args = TRY(decode(c));
    return Json(reader->with_attachment(
        [&](ReaderState& r) { return std::apply([&](auto&... a) { return read(r, a...); }, args); }));
  };
}

Result<std::tuple<>> no_args(CommandContext&) { return std::tuple<>(); }

}  // namespace

void register_console_commands(commands::CommandTable& table) {
  table.blocking("list_entities", locked_read(no_args, list_entities_rows));
  table.blocking("inspect_entity", locked_read(
      [](CommandContext& c) -> Result<std::tuple<std::string, std::string>> {
        auto class_name = TRY(c.arg<std::string>("class"));
        auto addr = TRY(c.arg<std::string>("addr"));
        return std::tuple(std::move(class_name), std::move(addr));
      },
      [](ReaderState& r, const std::string& class_name, const std::string& addr) {
        return inspect_entity_rows(r, class_name, addr);
      }));
  table.blocking("inspect_node", locked_read(
      [](CommandContext& c) -> Result<std::tuple<std::string, std::string, std::string, std::uint64_t, std::uint64_t>> {
        auto kind = TRY(c.arg<std::string>("kind"));
        auto type_name = TRY(c.arg<std::string>("typeName"));
        auto addr = TRY(c.arg<std::string>("addr"));
        auto count = TRY(c.arg<std::uint64_t>("count"));
        auto stride = TRY(c.arg<std::uint64_t>("stride"));
        return std::tuple(std::move(kind), std::move(type_name), std::move(addr), count, stride);
      },
      [](ReaderState& r, const std::string& kind, const std::string& type_name, const std::string& addr,
         std::uint64_t count, std::uint64_t stride) { return inspect_node_rows(r, kind, type_name, addr, count, stride); }));
  table.blocking("read_array", locked_read(
      [](CommandContext& c) -> Result<std::tuple<std::string, std::uint64_t, std::uint64_t>> {
        auto addr = TRY(c.arg<std::string>("addr"));
        auto count = TRY(c.arg<std::uint64_t>("count"));
        auto stride = TRY(c.arg<std::uint64_t>("stride"));
        return std::tuple(std::move(addr), count, stride);
      },
      [](ReaderState& r, const std::string& addr, std::uint64_t count, std::uint64_t stride) {
        return read_array_rows(r, addr, count, stride);
      }));
  table.blocking("read_raw", locked_read(
      [](CommandContext& c) -> Result<std::tuple<std::string, std::uint64_t>> {
        auto addr = TRY(c.arg<std::string>("addr"));
        auto len = TRY(c.arg<std::uint64_t>("len"));
        return std::tuple(std::move(addr), len);
      },
      [](ReaderState& r, const std::string& addr, std::uint64_t len) { return read_raw_text(r, addr, len); }));
  table.blocking("dump_modifiers", locked_read(no_args, dump_modifiers_text));
  table.blocking("dump_tracked_stats", locked_read(no_args, dump_tracked_stats_text));
  table.blocking("search_schema", locked_read(
      [](CommandContext& c) -> Result<std::tuple<std::string>> { return std::tuple(TRY(c.arg<std::string>("query"))); },
      [](ReaderState& r, const std::string& query) { return search_schema_rows(r, query); }));
}

}  // namespace qm::reader
