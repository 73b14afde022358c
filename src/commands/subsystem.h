#pragma once
// A subsystem's one declaration of what it offers the interface: each
// command with its body, and each event it sends. Registering is declaring;
// the interface files list what the registrations declared
// (commands/command_listing.h).
//
//   void register_ingest_commands(commands::CommandTable& table) {
//     commands::Subsystem ingest(table, commands::owners::kMatchIngest);
//     ingest.command({"ingest_check_all", Declared::Sync, Mode::Blocking, {"reader"}},
//                    [](CommandContext& c, NoArgs, GameReader& reader) -> Result<IngestCheckStatus> { ... });
//     ingest.event(kIngestCheckEvent);
//   }
//
// The managed objects a command takes are its body's parameters after the
// argument record, found by their types; the spec only names them for the
// "state not managed" text (each "state" when it lists none).
#include <string_view>
#include <utility>
#include <vector>

#include "commands/declaration.h"
#include "commands/dispatcher.h"
#include "commands/event_rows.h"
#include "util/event.h"

namespace qm::commands {

struct CommandSpec {
  std::string_view name;
  Declared declared;  // how the interface calls it
  Mode mode;          // how its body runs
  std::vector<std::string_view> params = {};
};

class Subsystem {
 public:
  Subsystem(CommandTable& table, std::string_view owner) : table_(table), owner_(owner) {}

  template <typename Body>
  void command(CommandSpec spec, Body body) {
    static_assert(is_typed_body<Body>, "a declared command has a typed body: its parameters name its managed objects");
    table_.declare(std::string(spec.name), spec.mode, CommandDeclaration{owner_, spec.declared, {}},
                   std::move(spec.params), typed_command(std::move(body)));
  }

  // A second name the interface calls `target` by, listed as `target` is.
  void alias(std::string_view name, std::string_view target) { table_.alias(std::string(name), target); }

  template <typename Payload>
  void event(const Event<Payload>& event) {
    table_.declare_event(event_row(event, owner_));
  }

 private:
  CommandTable& table_;
  std::string_view owner_;
};

}  // namespace qm::commands
