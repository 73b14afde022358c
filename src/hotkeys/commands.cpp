/*
 * Offers the hotkey functions to the interface as four named commands. Each handler takes its
 * arguments as a record described by a codec, looks up the managed state through the call's
 * context, and hands the work to the gate and storage functions, whose errors go back unchanged.
 * The three commands that change something need both the manager and the store; the listing needs
 * the store alone.
 */
#include "hotkeys/commands.h"

#include "commands/owners.h"
#include "commands/subsystem.h"
#include "hotkeys/actions.h"
#include "hotkeys/gate.h"
#include "hotkeys/stored.h"
#include "util/record_table.h"

namespace qm::hotkeys {
namespace {

using commands::CommandContext;

// The rows of these commands name no managed object: a call's arguments
// are read before the manager and the store are looked up, so a call
// without them hears of its arguments first.
struct HotkeyAction {
  std::string action;
};
struct HotkeyBinding {
  std::string action;
  std::string accel;
};

// The codec is a function-local static, built once on first use, so the returned reference stays
// valid for later calls. The tag parameter only selects the overload for the record type.
const record::Codec& codec_for(record::Tag<HotkeyAction>) {
  static const record::RecordCodec codec("HotkeyAction", {record::required<&HotkeyAction::action>("action")});
  return codec;
}
const record::Codec& codec_for(record::Tag<HotkeyBinding>) {
  static const record::RecordCodec codec("HotkeyBinding", {
                                                              record::required<&HotkeyBinding::action>("action"),
                                                              record::required<&HotkeyBinding::accel>("accel"),
                                                          });
  return codec;
}

// The manager and the store, in that order, each refused by its own name.
struct HotkeyStates {
  std::shared_ptr<HotkeyManager> manager;
  std::shared_ptr<store::AppStore> store;
};

// The shared pointers keep the manager and the store alive until the handler that asked for them
// has finished.
Result<HotkeyStates> hotkey_states(const CommandContext& c) {
  auto manager = TRY(c.state<HotkeyManager>("state"));
  auto store = TRY(c.state<store::AppStore>("store"));
  return HotkeyStates{std::move(manager), std::move(store)};
}

// Lists the stored texts over the defaults, not the manager's bindings, so an accelerator that
// could not be parsed or registered still appears.
Result<HotkeyTexts> hotkey_get_all(CommandContext& c, commands::NoArgs) {
  auto store = TRY(c.state<store::AppStore>("store"));
  return hotkeys_load(*store);
}

Result<void> hotkey_rebind(CommandContext& c, const HotkeyBinding& args) {
  const HotkeyStates states = TRY(hotkey_states(c));
  return hotkey_bind(*states.manager, *states.store, args.action, args.accel);
}

// Takes the same path as a user's rebinding, so it can fail the same way, for example when another
// action already holds "Ctrl+Shift+O". On success the default's text is stored explicitly. A name
// outside the default table has nothing to go back to and is refused.
Result<void> hotkey_reset(CommandContext& c, const HotkeyAction& args) {
  const HotkeyStates states = TRY(hotkey_states(c));
  for (const auto& [name, accel] : DEFAULT_HOTKEYS)
    if (name == args.action) return hotkey_bind(*states.manager, *states.store, args.action, accel);
  return Errf("Unknown hotkey action: {}", args.action);
}

Result<void> hotkey_clear_command(CommandContext& c, const HotkeyAction& args) {
  const HotkeyStates states = TRY(hotkey_states(c));
  return hotkey_clear(*states.manager, *states.store, args.action);
}

}  // namespace

void register_hotkey_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem hotkeys(table, commands::owners::kDesktopIntegration);
  hotkeys.command({"hotkey_get_all", Declared::Sync, Mode::Sync}, hotkey_get_all);
  hotkeys.command({"hotkey_rebind", Declared::Sync, Mode::Sync}, hotkey_rebind);
  hotkeys.command({"hotkey_reset", Declared::Sync, Mode::Sync}, hotkey_reset);
  hotkeys.command({"hotkey_clear", Declared::Sync, Mode::Sync}, hotkey_clear_command);
}

}  // namespace qm::hotkeys
