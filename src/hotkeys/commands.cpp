#include "hotkeys/commands.h"

#include "hotkeys/actions.h"
#include "hotkeys/gate.h"
#include "hotkeys/stored.h"

namespace qm::hotkeys {
namespace {

Result<Json> done(Result<void> outcome) {
  if (!outcome) return Err(std::move(outcome.error()));
  return nullptr;
}

Result<Json> hotkey_get_all(commands::CommandContext& c) {
  auto store = TRY(c.state<store::AppStore>("store"));
  return hotkeys_load(*store);
}

Result<Json> hotkey_rebind(commands::CommandContext& c) {
  auto action = TRY(c.arg<std::string>("action"));
  auto accel = TRY(c.arg<std::string>("accel"));
  auto manager = TRY(c.state<HotkeyManager>("state"));
  auto store = TRY(c.state<store::AppStore>("store"));
  return done(hotkey_bind(*manager, *store, action, accel));
}

Result<Json> hotkey_reset(commands::CommandContext& c) {
  auto action = TRY(c.arg<std::string>("action"));
  auto manager = TRY(c.state<HotkeyManager>("state"));
  auto store = TRY(c.state<store::AppStore>("store"));
  for (const auto& [name, accel] : DEFAULT_HOTKEYS)
    if (name == action) return done(hotkey_bind(*manager, *store, action, accel));
  return Errf("Unknown hotkey action: {}", action);
}

Result<Json> hotkey_clear_command(commands::CommandContext& c) {
  auto action = TRY(c.arg<std::string>("action"));
  auto manager = TRY(c.state<HotkeyManager>("state"));
  auto store = TRY(c.state<store::AppStore>("store"));
  return done(hotkey_clear(*manager, *store, action));
}

}  // namespace

void register_hotkey_commands(commands::CommandTable& table) {
  table.sync("hotkey_get_all", hotkey_get_all);
  table.sync("hotkey_rebind", hotkey_rebind);
  table.sync("hotkey_reset", hotkey_reset);
  table.sync("hotkey_clear", hotkey_clear_command);
}

}  // namespace qm::hotkeys
