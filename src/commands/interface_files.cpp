#include "commands/interface_files.h"

#include <fstream>
#include <set>

#include <fmt/format.h>

#include "commands/object_argument.h"
#include "util/record_table.h"

namespace qm::commands {
namespace {

constexpr std::string_view kHeader =
    "// Generated from the program's command and event tables by the build (qm_interface_files).\n"
    "// Do not edit: change the declaration in C++, then run scripts/refresh-interface.\n";

// ---- TypeScript types of the codecs ---------------------------------------

// The TypeScript type of each codec, and a declaration of every record and
// enumeration met on the way.
class TypeScript {
 public:
  Result<std::string> type_of(const record::Codec& codec) {
    if (is_object_argument(codec)) return std::string("Record<string, unknown>");
    const record::Shape shape = codec.shape();
    using Kind = record::Shape::Kind;
    switch (shape.kind) {
      case Kind::string: return std::string("string");
      case Kind::boolean: return std::string("boolean");
      case Kind::number:
      case Kind::integer: return std::string("number");
      case Kind::json: return std::string("Json");
      case Kind::null: return std::string("null");
      case Kind::optional: return TRY(type_of(*shape.inner)) + " | null";
      case Kind::list: {
        std::string element = TRY(type_of(*shape.inner));
        return element.find(' ') == std::string::npos ? element + "[]" : "(" + element + ")[]";
      }
      case Kind::map: return "Record<string, " + TRY(type_of(*shape.inner)) + ">";
      case Kind::record: {
        TRY(declare_record(static_cast<const record::RecordCodec&>(codec)));
        return std::string(shape.name);
      }
      case Kind::enumeration: {
        TRY(declare_enumeration(shape.name, static_cast<const record::EnumCodec&>(*shape.inner)));
        return std::string(shape.name);
      }
    }
    return std::string("Json");
  }

  const std::map<std::string, std::string>& declarations() const { return declarations_; }

 private:
  Result<void> declare(std::string name, std::string text) {
    auto [at, added] = declarations_.try_emplace(name, text);
    if (!added && at->second != text)
      return Errf("two records are called {}, with different tables: give one another name", name);
    return Ok();
  }

  Result<void> declare_record(const record::RecordCodec& codec) {
    const std::string name(codec.name());
    if (declarations_.contains(name) || !declaring_.insert(name).second) return Ok();
    std::string text = fmt::format("export interface {} {{\n", name);
    // A record that passes its document on writes a member that came null
    // as null, and keeps members of any other key.
    const bool passing = codec.passes_through();
    for (const record::Field& field : codec.fields()) {
      const record::Codec& member = field.codec();
      const record::Shape shape = member.shape();
      if (shape.kind == record::Shape::Kind::optional && codec.omits_absent(field))
        text += fmt::format("  {}?: {};\n", property(field.key), TRY(type_of(passing ? member : *shape.inner)));
      else if (field.left_out)
        text += fmt::format("  {}?: {};\n", property(field.key), TRY(type_of(member)));
      else
        text += fmt::format("  {}: {};\n", property(field.key), TRY(type_of(member)));
    }
    if (passing) text += "  [member: string]: Json;\n";
    text += "}\n";
    declaring_.erase(name);
    return declare(name, std::move(text));
  }

  Result<void> declare_enumeration(std::string_view name, const record::EnumCodec& codec) {
    std::string text = fmt::format("export type {} =", name);
    for (std::size_t i = 0; i < codec.members().size(); ++i)
      text += fmt::format("{} \"{}\"", i == 0 ? "" : " |", codec.members()[i]);
    text += ";\n";
    return declare(std::string(name), std::move(text));
  }

  static std::string property(std::string_view key) {
    const bool plain = !key.empty() && key.find_first_not_of(
                                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$") ==
                                           std::string_view::npos &&
                       !(key[0] >= '0' && key[0] <= '9');
    return plain ? std::string(key) : fmt::format("\"{}\"", key);
  }

  std::map<std::string, std::string> declarations_;
  std::set<std::string> declaring_;
};

std::string camel_case(std::string_view name) {
  std::string out;
  bool upper = false;
  for (char c : name) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

// A key that is a reserved word cannot name a parameter.
std::string parameter_name(std::string_view key) {
  static const std::set<std::string_view> reserved = {
      "break",  "case",   "catch", "class",  "const",  "continue", "debugger", "default", "delete",
      "do",     "else",   "enum",  "export", "extends", "false",   "finally",  "for",     "function",
      "if",     "import", "in",    "instanceof", "new", "null",    "return",   "super",   "switch",
      "this",   "throw",  "true",  "try",    "typeof", "var",      "void",     "while",   "with"};
  return reserved.contains(key) ? std::string(key) + "_" : std::string(key);
}

// The names of `declarations` a text refers to, for its import line.
std::string imports_of(const std::string& text, const std::map<std::string, std::string>& declarations,
                       std::string_view from) {
  std::vector<std::string> used;
  for (const auto& [name, declaration] : declarations) {
    const std::string pattern = name;
    for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1)) {
      auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
      const bool starts = at == 0 || !is_word(text[at - 1]);
      const bool ends = at + pattern.size() >= text.size() || !is_word(text[at + pattern.size()]);
      if (starts && ends && (at == 0 || text[at - 1] != '"')) {
        used.push_back(name);
        break;
      }
    }
  }
  if (used.empty()) return "";
  return fmt::format("import type {{ {} }} from \"{}\";\n", fmt::join(used, ", "), from);
}

// A comment that speaks of Json needs no import of it (and an unused one
// fails the interface's type check).
bool mentions_json(const std::string& text) {
  auto in_comment = [&](std::size_t at) {
    const std::size_t line = text.rfind('\n', at);
    const std::size_t first = text.find_first_not_of(' ', line == std::string::npos ? 0 : line + 1);
    return text.compare(first, 2, "//") == 0;
  };
  for (std::size_t at = text.find("Json"); at != std::string::npos; at = text.find("Json", at + 1)) {
    auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    if ((at == 0 || !is_word(text[at - 1])) && (at + 4 >= text.size() || !is_word(text[at + 4])) && !in_comment(at))
      return true;
  }
  return false;
}

// A union of quoted names as a type's right side, never when there is none.
std::string name_union(const std::vector<std::string>& quoted_names) {
  return quoted_names.empty() ? " never;\n" : fmt::format("\n  | {};\n", fmt::join(quoted_names, "\n  | "));
}

// A generated file's body behind its header and the type imports it uses.
std::string with_type_imports(const std::string& body, const TypeScript& types) {
  std::string head(kHeader);
  if (mentions_json(body)) head += "import type { Json } from \"../bridge\";\n";
  head += imports_of(body, types.declarations(), "./types");
  return head + body;
}

std::string quoted(std::string_view text) { return json_dump(Json(std::string(text))); }

// ---- the files --------------------------------------------------------------

// Every listed command is declared, so its body is typed: the types of its
// arguments and of its reply come from their codecs.
struct CommandSide {
  const ListedCommand* command;
  const std::vector<ArgSpec>* args;
  std::vector<std::string> arg_types;  // the TypeScript type of each argument
  std::string reply;                   // the reply's type
  bool typed = false;
};

Result<std::vector<CommandSide>> command_sides(std::span<const ListedCommand> listing, TypeScript& types) {
  std::vector<CommandSide> sides;
  for (const ListedCommand& command : listing) {
    const CommandEntry* entry = command.entry;
    CommandSide side{&command, command.args, {}, "null", entry->is_typed()};
    if (entry->typed.args) {
      for (const record::Field& field : static_cast<const record::RecordCodec&>(*entry->typed.args).fields()) {
        const record::Codec& member = field.codec();
        // An optional member's null is what a missing value travels as.
        const record::Codec& plain =
            member.shape().kind == record::Shape::Kind::optional ? *member.shape().inner : member;
        side.arg_types.push_back(TRY(types.type_of(plain)));
      }
    }
    if (entry->typed.reply) side.reply = TRY(types.type_of(*entry->typed.reply));
    sides.push_back(std::move(side));
  }
  return sides;
}

std::string command_map_ts(const std::vector<CommandSide>& sides, const TypeScript& types) {
  std::string body;
  body +=
      "\n// The value kinds of the program's argument decoder. Integers must be whole\n"
      "// numbers within the kind's range; 64-bit match and account ids are sent as\n"
      "// decimal text, so they are \"string\".\n"
      "export type ArgKind =\n"
      "  | \"string\"\n  | \"boolean\"\n  | \"number\"\n  | \"i32\"\n  | \"i64\"\n  | \"u32\"\n  | \"u64\"\n"
      "  | \"any\"\n  | \"object\"\n  | \"string[]\"\n  | \"i64[]\"\n  | \"object[]\";\n\n"
      "export interface ArgDef {\n  readonly key: string;\n  readonly type: ArgKind;\n  readonly optional: boolean;\n}\n\n"
      "export interface CommandDef {\n  readonly owner: string;\n  readonly typed: boolean;\n"
      "  readonly args: readonly ArgDef[];\n}\n\n"
      "// Every command of the program in the table's order: the subsystem that\n"
      "// owns it, whether the program declares its reply, and its arguments in\n"
      "// the order the program reads them.\n"
      "export const COMMANDS = {\n";
  for (const CommandSide& side : sides) {
    std::vector<std::string> args;
    for (const ArgSpec& arg : *side.args)
      args.push_back(fmt::format("{{ key: {}, type: \"{}\", optional: {} }}", quoted(arg.key), arg_type_name(arg.type),
                                 arg.optional ? "true" : "false"));
    body += fmt::format("  {}: {{ owner: {}, typed: {}, args: [{}] }},\n", side.command->name,
                        quoted(side.command->owner), side.typed ? "true" : "false", fmt::join(args, ", "));
  }
  body += "} as const satisfies Record<string, CommandDef>;\n\nexport type CommandName = keyof typeof COMMANDS;\n\n";

  body +=
      "// The argument object of each command: exactly its keys, in the program's\n"
      "// order, an optional one as null when it is not given.\n"
      "export interface CommandArgs {\n";
  for (const CommandSide& side : sides) {
    std::vector<std::string> members;
    for (std::size_t i = 0; i < side.args->size(); ++i) {
      const ArgSpec& arg = (*side.args)[i];
      members.push_back(fmt::format("{}: {}{}", arg.key, side.arg_types[i], arg.optional ? " | null" : ""));
    }
    body += members.empty() ? fmt::format("  {}: Record<string, never>;\n", side.command->name)
                            : fmt::format("  {}: {{ {} }};\n", side.command->name, fmt::join(members, "; "));
  }
  body += "}\n\n";

  body +=
      "// What each command answers as the program declares it; Json where its\n"
      "// body does not declare a reply yet.\n"
      "export interface GeneratedReplies {\n";
  std::vector<std::string> typed;
  for (const CommandSide& side : sides) {
    body += fmt::format("  {}: {};\n", side.command->name, side.reply);
    if (side.typed && side.reply != "Json") typed.push_back(fmt::format("\"{}\"", side.command->name));
  }
  // A typed body that answers Json (a value that is the page's own, a
  // document written by its own writer) declares no shape: the interface
  // may keep its own type for it.
  body += "}\n\n// The commands whose reply the program declares.\nexport type TypedCommandName =";
  body += name_union(typed);

  return with_type_imports(body, types);
}

std::string wrappers_ts(const std::vector<CommandSide>& sides, const TypeScript& types) {
  std::string body =
      "\n// What a command answers as the interface reads it: the reply the program\n"
      "// declares, or for a command whose body does not declare one yet the type\n"
      "// untypedReplies.ts gives it (Json where it gives none).\n"
      "export type ReplyOf<N extends CommandName> = N extends keyof UntypedReplies ? UntypedReplies[N] : "
      "GeneratedReplies[N];\n"
      "// The value type of one argument of a command.\n"
      "export type ArgOf<N extends CommandName, K extends keyof CommandArgs[N]> = CommandArgs[N][K];\n\n"
      "// A command whose reply the program declares takes its type from the\n"
      "// program: its line in untypedReplies.ts must go, and until it does this\n"
      "// does not compile, naming the command.\n"
      "type StaleUntypedReply = Extract<keyof UntypedReplies, TypedCommandName>;\n"
      "export const untypedRepliesAreCurrent: [StaleUntypedReply] extends [never] ? true : StaleUntypedReply = true;\n\n"
      "function send<N extends CommandName>(name: N, args: CommandArgs[N]): Promise<ReplyOf<N>> {\n"
      "  return invoke<ReplyOf<N>>(name, args as Record<string, unknown>);\n}\n\n"
      "// One wrapper per command: its arguments in the program's order, an optional\n"
      "// one sent as null when it is left out.\n";
  for (const CommandSide& side : sides) {
    std::vector<std::string> params;
    std::vector<std::string> members;
    for (std::size_t i = 0; i < side.args->size(); ++i) {
      const ArgSpec& arg = (*side.args)[i];
      const std::string name = parameter_name(arg.key);
      params.push_back(fmt::format("{}{}: {}{}", name, arg.optional ? "?" : "", side.arg_types[i],
                                   arg.optional ? " | null" : ""));
      const std::string value = arg.optional ? name + " ?? null" : name;
      members.push_back(value == arg.key ? std::string(arg.key) : fmt::format("{}: {}", arg.key, value));
    }
    body += fmt::format("export const {} = ({}) => send(\"{}\", {{{}}});\n", camel_case(side.command->name),
                        fmt::join(params, ", "), side.command->name,
                        members.empty() ? "" : fmt::format(" {} ", fmt::join(members, ", ")));
  }

  std::string head(kHeader);
  head += "import { invoke } from \"../bridge\";\n";
  if (mentions_json(body)) head += "import type { Json } from \"../bridge\";\n";
  head += "import type { UntypedReplies } from \"../untypedReplies\";\n";
  head += "import type { CommandArgs, CommandName, GeneratedReplies, TypedCommandName } from \"./commandMap\";\n";
  head += imports_of(body, types.declarations(), "./types");
  return head + body;
}

Result<std::string> events_ts(std::span<const EventRow> events, TypeScript& types) {
  std::string body =
      "\n// Every event of the program in the table's order.\nexport const EVENT_NAMES = [\n";
  for (const EventRow& event : events) body += fmt::format("  \"{}\",\n", event.name);
  body += "] as const;\n\nexport type EventName = (typeof EVENT_NAMES)[number];\n\n";
  body +=
      "// The payload each event carries as the program declares it; Json where its\n"
      "// sender does not declare a record yet.\nexport interface GeneratedEventPayloads {\n";
  std::vector<std::string> typed;
  for (const EventRow& event : events) {
    std::string type = TRY(types.type_of(*event.payload));
    body += fmt::format("  {}: {};\n", event.name, type);
    if (event.payload->shape().kind != record::Shape::Kind::json) typed.push_back(fmt::format("\"{}\"", event.name));
  }
  body += "}\n\n// The events whose payload the program declares.\nexport type TypedEventName =";
  body += name_union(typed);
  return with_type_imports(body, types);
}

std::string types_ts(const TypeScript& types) {
  std::string body;
  for (const auto& [name, declaration] : types.declarations()) body += "\n" + declaration;
  std::string head(kHeader);
  head += "// The records the program's commands and events read and write, from their codecs.\n";
  if (mentions_json(body)) head += "import type { Json } from \"../bridge\";\n";
  if (body.empty()) body = "\nexport {};\n";
  return head + body;
}

std::string command_table_json(std::span<const ListedCommand> listing) {
  Json rows = Json::array();
  for (const ListedCommand& command : listing) {
    Json states = Json::array();
    for (const StateSpec& state : command.states) states.push_back({{"type", state.type}, {"param", state.param}});
    Json args = Json::array();
    for (const ArgSpec& arg : *command.args)
      args.push_back({{"key", arg.key}, {"type", arg_type_name(arg.type)}, {"optional", arg.optional}});
    rows.push_back({{"name", command.name},
                    {"owner", command.owner},
                    {"mode", declared_name(command.declared)},
                    {"pool", runs_on_pool(command.mode)},
                    {"state", std::move(states)},
                    {"args", std::move(args)}});
  }
  return rows.dump(2) + "\n";
}

}  // namespace

Result<InterfaceFiles> interface_files(const CommandTable& table) {
  TypeScript types;
  const std::vector<ListedCommand> listing = TRY(command_listing(table));
  std::vector<CommandSide> sides = TRY(command_sides(listing, types));
  InterfaceFiles files;
  files["command-table.json"] = command_table_json(listing);
  files["interface/events.ts"] = TRY(events_ts(event_listing(table), types));
  files["interface/commandMap.ts"] = command_map_ts(sides, types);
  files["interface/wrappers.ts"] = wrappers_ts(sides, types);
  files["interface/types.ts"] = types_ts(types);
  return files;
}

Result<void> write_interface_files(const InterfaceFiles& files, const std::filesystem::path& folder) {
  for (const auto& [name, text] : files) {
    const std::filesystem::path path = folder / name;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) return Errf("cannot write {}", path.string());
  }
  return Ok();
}

}  // namespace qm::commands
