/*
 * Binds eight console command names to functions that read the attached game. A command with
 * arguments has a struct for them and a codec_for overload that ties its fields to key names; its
 * handler takes that struct and passes the fields on inside read_attached, which supplies the
 * game. Commands without arguments need neither and get their handler from attached_body. A new
 * command with arguments therefore needs three pieces that agree: the struct, its codec and a
 * registration whose lambda names the struct.
 */
#include "reader/commands/console_commands.h"

#include <cstdint>
#include <string>

#include "reader/reader.h"
#include "reader/commands/live_dumps.h"
#include "reader/commands/attached_body.h"
#include "reader/commands/memory_explorer.h"
#include "reader/commands/schema_search_command.h"
#include "reader/memory/reader_error.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "util/record_table.h"

namespace qm::reader {
namespace {

using commands::CommandContext;
using commands::Declared;
using commands::Mode;

struct InspectEntityArgs {
  std::string class_name;
  std::string addr;
};
// The static codec is built on the first call, which the language makes thread-safe, and then
// lives until the program exits, so the returned reference stays valid. The key "class" is a
// reserved word in C++ and cannot be the member's name too.
const record::Codec& codec_for(record::Tag<InspectEntityArgs>) {
  static const record::RecordCodec codec("InspectEntityArgs",
                                         {record::required<&InspectEntityArgs::class_name>("class"),
                                          record::required<&InspectEntityArgs::addr>("addr")});
  return codec;
}

struct InspectNodeArgs {
  std::string kind;
  std::string type_name;
  std::string addr;
  // Integers need the initialiser: without it a default-made struct would hold an indeterminate
  // count, whereas the strings start empty by themselves.
  std::uint64_t count = 0;
  std::uint64_t stride = 0;
};
const record::Codec& codec_for(record::Tag<InspectNodeArgs>) {
  // The quoted keys are independent of the members: type_name goes by "typeName". Renaming a
  // member leaves the key as it is, while changing a key changes what callers have to send.
  static const record::RecordCodec codec("InspectNodeArgs", {record::required<&InspectNodeArgs::kind>("kind"),
                                                             record::required<&InspectNodeArgs::type_name>("typeName"),
                                                             record::required<&InspectNodeArgs::addr>("addr"),
                                                             record::required<&InspectNodeArgs::count>("count"),
                                                             record::required<&InspectNodeArgs::stride>("stride")});
  return codec;
}

struct ReadArrayArgs {
  std::string addr;
  std::uint64_t count = 0;
  std::uint64_t stride = 0;
};
const record::Codec& codec_for(record::Tag<ReadArrayArgs>) {
  static const record::RecordCodec codec("ReadArrayArgs", {record::required<&ReadArrayArgs::addr>("addr"),
                                                           record::required<&ReadArrayArgs::count>("count"),
                                                           record::required<&ReadArrayArgs::stride>("stride")});
  return codec;
}

struct ReadRawArgs {
  // The address stays text here and goes to the read function unparsed.
  std::string addr;
  std::uint64_t len = 0;
};
const record::Codec& codec_for(record::Tag<ReadRawArgs>) {
  static const record::RecordCodec codec(
      "ReadRawArgs", {record::required<&ReadRawArgs::addr>("addr"), record::required<&ReadRawArgs::len>("len")});
  return codec;
}

struct SchemaQueryArgs {
  std::string query;
};
const record::Codec& codec_for(record::Tag<SchemaQueryArgs>) {
  static const record::RecordCodec codec("SchemaQueryArgs", {record::required<&SchemaQueryArgs::query>("query")});
  return codec;
}

}  // namespace

// Listed under the dispatcher, whose own arms they were.
void register_console_commands(commands::CommandTable& table) {
  commands::Subsystem console(table, commands::owners::kCommandDispatcher);
  console.command({"list_entities", Declared::Sync, Mode::Blocking}, attached_body(list_entities_rows));
  console.command({"inspect_entity", Declared::Sync, Mode::Blocking},
                  [](CommandContext&, const InspectEntityArgs& args, GameReader& reader) {
                    // The inner lambda captures args by reference, so it may only run while this
                    // handler is still on the stack. It must not be stored for later.
                    return read_attached(reader, [&](Attached& game) {
                      return inspect_entity_rows(game, args.class_name, args.addr);
                    });
                  });
  console.command({"inspect_node", Declared::Sync, Mode::Blocking},
                  [](CommandContext&, const InspectNodeArgs& args, GameReader& reader) {
                    return read_attached(reader, [&](Attached& game) {
                      // Three strings are followed by two integers of the same type, so a swapped
                      // pair would still compile. Keep the order of inspect_node_rows.
                      return inspect_node_rows(game, args.kind, args.type_name, args.addr, args.count, args.stride);
                    });
                  });
  console.command({"read_array", Declared::Sync, Mode::Blocking},
                  [](CommandContext&, const ReadArrayArgs& args, GameReader& reader) {
                    return read_attached(reader, [&](Attached& game) {
                      return read_array_rows(game, args.addr, args.count, args.stride);
                    });
                  });
  console.command({"read_raw", Declared::Sync, Mode::Blocking},
                  [](CommandContext&, const ReadRawArgs& args, GameReader& reader) {
                    // The third argument is this command's own answer for a detached reader: the
                    // bare text, without the reader's longer explanation that the two dumps add.
                    return read_attached(
                        reader, [&](Attached& game) { return read_raw_text(game, args.addr, args.len); },
                        std::string(kNotAttachedText));
                  });
  // Both dumps pass the text they also return themselves when the game has no process, so the two
  // cases read alike.
  console.command({"dump_modifiers", Declared::Sync, Mode::Blocking},
                  attached_body(dump_modifiers_text, live_dumps_not_attached_text()));
  console.command({"dump_tracked_stats", Declared::Sync, Mode::Blocking},
                  attached_body(dump_tracked_stats_text, live_dumps_not_attached_text()));
  console.command({"search_schema", Declared::Sync, Mode::Blocking},
                  [](CommandContext&, const SchemaQueryArgs& args, GameReader& reader) {
                    return read_attached(reader, [&](Attached& game) { return search_schema_rows(game, args.query); });
                  });
}

}  // namespace qm::reader
