// The hotkeys over a facility that records every call and fails on demand,
// and a real app.db.
#include <gtest/gtest.h>

#include <set>

#include "commands/dispatcher.h"
#include "fixtures/dispatch.h"
#include "fixtures/log_capture.h"
#include "hotkeys/commands.h"
#include "hotkeys/accelerator.h"
#include "hotkeys/gate.h"
#include "hotkeys/stored.h"
#include "store/settings.h"
#include "support/scoped_env.h"
#include "support/test_host.h"
#include "util/record_codec.h"

namespace qm::hotkeys {
namespace {

using platform::Shortcut;
using platform::shortcut_text;

// Stands in for the system's shortcut service. Each call is noted before its outcome is decided,
// so failed registrations appear in the list as well and tests can check the exact order of
// attempts.
class FakeFacility final : public platform::ShortcutFacility {
 public:
  Result<void> register_shortcut(const Shortcut& s) override {
    calls.push_back("register " + shortcut_text(s));
    // A shortcut named in refuse fails every time, while failures_left fails the next
    // registrations whatever they are. A refusal by name uses up one of those too.
    if (refuse.contains(shortcut_text(s)) || failures_left > 0) {
      if (failures_left > 0) --failures_left;
      return Err("grabbed elsewhere");
    }
    return {};
  }
  Result<void> unregister_shortcut(const Shortcut& s) override {
    calls.push_back("unregister " + shortcut_text(s));
    return {};
  }
  // Empties the list while returning it, so the next check sees only the calls made since.
  std::vector<std::string> take() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;
  std::set<std::string> refuse;  // shortcut texts that always fail
  int failures_left = 0;         // the next registrations that fail
};

// Joins a manager to the recording facility and a store of its own. The tests change bindings or
// the gate, then compare three views that must agree: the calls made, the manager's bindings and
// the stored preferences.
class HotkeysTest : public ::testing::Test {
 protected:
  HotkeysTest() {
    hotkeys_facility_set(*manager, facility);
  }
  void store_preferences(const std::string& text) { ASSERT_TRUE(store::settings_set(*store, "preferences", text)); }
  // Loads the texts from the store again, so it shows what a restart would see. The marker keeps a
  // missing entry apart from one that was cleared.
  std::string text_of(std::string_view action) {
    const HotkeyTexts texts = hotkeys_load(*store);
    const std::string* text = texts.find(action);
    return text ? *text : "<no entry>";
  }
  // A missing setting and one that is not JSON both come back as null here.
  Json stored() { return json_parse(store::settings_get(*store, "preferences").value_or("null")).value_or(Json()); }
  // Changing the two flags does nothing by itself. hotkey_gate_apply() compares them with the
  // current state and makes the calls.
  void gate(bool active, bool focus) {
    manager->active = active;
    manager->focus = focus;
    hotkey_gate_apply(*manager);
  }

  qm::test::TempDir dir;
  std::shared_ptr<store::AppStore> store = store::app_store_open_at(dir.path() / "app.db");
  std::shared_ptr<FakeFacility> facility = std::make_shared<FakeFacility>();
  std::shared_ptr<HotkeyManager> manager = std::make_shared<HotkeyManager>();
  qm::testing::LogCapture logs;
};

TEST(AcceleratorParse, Grammar) {
  using platform::kModifierAlt, platform::kModifierControl, platform::kModifierShift, platform::kModifierSuper;
  constexpr std::uint8_t ctrl_shift = kModifierControl | kModifierShift;
  // The last part has to be the key, and the parts before it count only if they are modifiers. So
  // "Ctrl+Foo+O" and "Ctrl+A+B" parse, with Foo and A dropped, while "Ctrl+O+Foo" fails. Case,
  // spaces, order and repeated modifiers make no difference. The many names for one modifier lead
  // to the same bit, so that conflicts can be found by comparing the parsed values.
  const std::pair<const char*, std::optional<Shortcut>> cases[] = {
      {"Ctrl+Shift+O", Shortcut{ctrl_shift, "KeyO"}},
      {"ctrl + shift + o", Shortcut{ctrl_shift, "KeyO"}},
      {"Shift+Ctrl+O", Shortcut{ctrl_shift, "KeyO"}},
      {"Ctrl+Ctrl+O", Shortcut{kModifierControl, "KeyO"}},
      {"Ctrl+Foo+O", Shortcut{kModifierControl, "KeyO"}},
      {"Ctrl+O+Foo", std::nullopt},
      {"Ctrl+A+B", Shortcut{kModifierControl, "KeyB"}},
      {"Ctrl+Shift", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"Ctrl+F13", std::nullopt},
      {"F9", Shortcut{0, "F9"}},
      {"Alt+F12", Shortcut{kModifierAlt, "F12"}},
      {"Win+Space", Shortcut{kModifierSuper, "Space"}},
      {"Cmd+K", Shortcut{kModifierSuper, "KeyK"}},
      {"Command+K", Shortcut{kModifierSuper, "KeyK"}},
      {"Meta+K", Shortcut{kModifierSuper, "KeyK"}},
      {"Super+K", Shortcut{kModifierSuper, "KeyK"}},
      {"Option+K", Shortcut{kModifierAlt, "KeyK"}},
      {"Control+7", Shortcut{kModifierControl, "Digit7"}},
      {"Ctrl+'", Shortcut{kModifierControl, "Quote"}},
      {"Ctrl+`", Shortcut{kModifierControl, "Backquote"}},
      {"Ctrl+PageDown", Shortcut{kModifierControl, "PageDown"}},
      {"Esc", Shortcut{0, "Escape"}},
      {"Ctrl+Num1", std::nullopt},
      {"Ctrl+é", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(accelerator_parse(text), expected) << text;
}

TEST_F(HotkeysTest, StartupRegistersTheUngatedAndHoldsTheGated) {
  // Mixes a retired action, a null, an accelerator that cannot be parsed and a name outside the
  // table, so one startup shows how each is treated.
  store_preferences(R"({"general":{"x":1},"hotkeys":{"toggle_auto_capture":"Ctrl+Shift+A","toggle_overlay":null,)"
                    R"("manual_record_toggle":"Ctrl+Shift+Nope","extra":"Alt+E"}})");
  hotkeys_register_at_startup(*manager, *store);
  // null falls back to the default; the retired action is not loaded.
  EXPECT_EQ(facility->take(), (std::vector<std::string>{"register Control+Shift+KeyO", "register Alt+KeyE"}));
  EXPECT_EQ(logs.matching(log::Level::Warn, "hotkey manual_record_toggle: unparseable accelerator 'Ctrl+Shift+Nope'").size(), 1U);
  // The unreadable text is kept as the user's setting although nothing is bound for it. Only the
  // retired name is missing from the document.
  EXPECT_EQ(record::interface_text(hotkeys_load(*store)),
            R"({"toggle_overlay":"Ctrl+Shift+O","manual_record_toggle":"Ctrl+Shift+Nope","extra":"Alt+E"})");
  // The gate still opens and closes, without a gated binding to register.
  gate(true, true);
  EXPECT_TRUE(manager->open);
  EXPECT_TRUE(facility->take().empty());
  EXPECT_EQ(logs.matching(log::Level::Debug, "hotkey gate open (registered)").size(), 1U);

  // A later write keeps every other member, the retired one included.
  ASSERT_TRUE(hotkey_bind(*manager, *store, "toggle_overlay", "Ctrl+Shift+P"));
  // Binding must change one member of the stored document and write the rest back, because other
  // parts of the program keep their preferences there.
  EXPECT_EQ(stored()["general"], Json::parse(R"({"x":1})"));
  EXPECT_EQ(stored()["hotkeys"]["toggle_auto_capture"], "Ctrl+Shift+A");
  EXPECT_EQ(stored()["hotkeys"]["toggle_overlay"], "Ctrl+Shift+P");
}

TEST_F(HotkeysTest, RegistrationRetriesOnce) {
  // One failure is covered by the retry. The shortcut is released before the second try, in case
  // an earlier registration still holds it.
  facility->failures_left = 1;
  hotkeys_register_at_startup(*manager, *store);
  EXPECT_EQ(facility->take(), (std::vector<std::string>{"register Control+Shift+KeyO", "unregister Control+Shift+KeyO",
                                                        "register Control+Shift+KeyO"}));
  EXPECT_EQ(logs.matching(log::Level::Debug, "hotkey register failed (grabbed elsewhere); unregistering and retrying once").size(), 1U);

  // A second manager starts without bindings, so its startup registers from the beginning. This
  // time both tries fail: the action stays unbound and a warning is logged, but startup goes on.
  HotkeyManager other;
  hotkeys_facility_set(other, facility);
  facility->refuse = {"Control+Shift+KeyO"};
  hotkeys_register_at_startup(other, *store);
  EXPECT_EQ(logs.matching(log::Level::Warn, "failed to register hotkey toggle_overlay (Ctrl+Shift+O): grabbed elsewhere").size(), 1U);
  EXPECT_FALSE(other.bindings.get().contains("toggle_overlay"));
}

TEST_F(HotkeysTest, GateTruthTable) {
  hotkeys_register_at_startup(*manager, *store);
  // Drops the calls made at startup, so the steps below see only what the gate causes.
  facility->take();
  struct Step {
    bool active, focus;
    std::vector<std::string> calls;
  };
  // The gate is open only while both flags are true. Calls are made on a change from closed to
  // open or back, not when a flag changes without moving the gate, as in the first two steps.
  const Step steps[] = {
      {false, true, {}},
      {true, false, {}},
      {true, true, {"register Control+Shift+KeyR"}},
      {true, true, {}},  // nothing changed: no call
      {true, false, {"unregister Control+Shift+KeyR"}},
      {false, false, {}},
      {true, true, {"register Control+Shift+KeyR"}},
      {false, true, {"unregister Control+Shift+KeyR"}},
  };
  for (const auto& step : steps) {
    gate(step.active, step.focus);
    EXPECT_EQ(manager->open, step.active && step.focus);
    EXPECT_EQ(facility->take(), step.calls) << step.active << step.focus;
  }
  // The eight steps contain four real changes: two openings and two closings. The other steps log
  // nothing.
  EXPECT_EQ(logs.matching(log::Level::Debug, "hotkey gate ").size(), 4U);
}

TEST_F(HotkeysTest, BindingConflictsAndErrors) {
  hotkeys_register_at_startup(*manager, *store);
  // Conflicts are found on the parsed shortcut, so a different order of modifiers is still the
  // same binding. The message repeats the text as it was given.
  EXPECT_EQ(hotkey_bind(*manager, *store, "manual_record_toggle", "Shift+Ctrl+O").error(),
            "Shift+Ctrl+O is already bound to toggle_overlay");
  // An action does not conflict with itself, so binding its own shortcut in another spelling
  // succeeds.
  EXPECT_TRUE(hotkey_bind(*manager, *store, "toggle_overlay", "shift+CTRL+o"));
  for (const char* bad : {"Ctrl+Shift", "+", "", "Ctrl+F13"})
    EXPECT_EQ(hotkey_bind(*manager, *store, "toggle_overlay", bad).error(), fmt::format("Unrecognised shortcut: {}", bad));

  // While the gate is closed the gated action is only bound and stored.
  facility->take();
  ASSERT_TRUE(hotkey_bind(*manager, *store, "manual_record_toggle", "F9"));
  EXPECT_TRUE(facility->take().empty());
  gate(true, true);
  // Opening the gate registers the new key and not the default, which shows that the bind made
  // while it was closed took effect.
  EXPECT_EQ(facility->take(), (std::vector<std::string>{"register F9"}));
}

TEST_F(HotkeysTest, AFailedRebindPutsThePreviousShortcutBack) {
  hotkeys_register_at_startup(*manager, *store);
  facility->take();
  // Refuses the new shortcut permanently, so the rebind has to fail after the old one was already
  // released.
  facility->refuse = {"Control+KeyY"};
  EXPECT_EQ(hotkey_bind(*manager, *store, "toggle_overlay", "Ctrl+Y").error(), "grabbed elsewhere");
  // The old shortcut is released first and registered again after the failure. Without that last
  // call the user would be left with no working hotkey.
  EXPECT_EQ(facility->take(), (std::vector<std::string>{"unregister Control+Shift+KeyO", "register Control+KeyY",
                                                        "register Control+Shift+KeyO"}));
  // The binding and the stored text must both still name the old shortcut, or the next start would
  // try the one that was refused.
  EXPECT_EQ(manager->bindings.get().at("toggle_overlay"), (Shortcut{platform::kModifierControl | platform::kModifierShift, "KeyO"}));
  EXPECT_EQ(text_of("toggle_overlay"), "Ctrl+Shift+O");
}

TEST_F(HotkeysTest, ClearingReleasesAndStoresEmpty) {
  hotkeys_register_at_startup(*manager, *store);
  facility->take();
  ASSERT_TRUE(hotkey_clear(*manager, *store, "toggle_overlay"));
  EXPECT_EQ(facility->take(), (std::vector<std::string>{"unregister Control+Shift+KeyO"}));
  // An empty text is stored and the entry is not removed. A missing entry would load as the
  // default, and the cleared hotkey would return at the next start.
  EXPECT_EQ(text_of("toggle_overlay"), "");
  // The gated action while the gate is closed: nothing to release.
  ASSERT_TRUE(hotkey_clear(*manager, *store, "manual_record_toggle"));
  EXPECT_TRUE(facility->take().empty());
  // After a restart nothing is registered for them.
  HotkeyManager next;
  hotkeys_facility_set(next, facility);
  hotkeys_register_at_startup(next, *store);
  EXPECT_TRUE(facility->take().empty());
  EXPECT_TRUE(next.bindings.get().empty());
}

TEST_F(HotkeysTest, UnknownNames) {
  // This name is neither in the table nor stored, so there is nothing to clear. Once it has been
  // bound below, the same call succeeds.
  EXPECT_EQ(hotkey_clear(*manager, *store, "foo").error(), "Unknown hotkey action: foo");
  // A rebound name outside the table is grabbed, so it can be cleared.
  ASSERT_TRUE(hotkey_bind(*manager, *store, "foo", "Alt+F"));
  EXPECT_EQ(text_of("foo"), "Alt+F");
  facility->take();
  ASSERT_TRUE(hotkey_clear(*manager, *store, "foo"));
  EXPECT_EQ(facility->take(), (std::vector<std::string>{"unregister Alt+KeyF"}));
  EXPECT_EQ(text_of("foo"), "");
}

TEST_F(HotkeysTest, StoredDocumentsThatCannotBeUsed) {
  // A value that is not a string is treated like null: the action falls back to its default.
  store_preferences(R"({"hotkeys":{"toggle_overlay":5,"manual_record_toggle":null}})");
  EXPECT_EQ(record::interface_text(hotkeys_load(*store)),
            R"({"toggle_overlay":"Ctrl+Shift+O","manual_record_toggle":"Ctrl+Shift+R"})");
  store_preferences("{not json");
  EXPECT_EQ(text_of("toggle_overlay"), "Ctrl+Shift+O");
  // The unreadable document cannot be merged with, so the write replaces it with a new one that
  // holds this action alone.
  ASSERT_TRUE(hotkey_bind(*manager, *store, "toggle_overlay", "Ctrl+K"));
  EXPECT_EQ(stored(), Json::parse(R"({"hotkeys":{"toggle_overlay":"Ctrl+K"}})"));
}

TEST_F(HotkeysTest, AFailedReadLeavesThePreferencesAlone) {
  store_preferences(R"({"general":{"keep":true}})");
  // The table the read needs is gone: the read fails, and nothing is written.
  ASSERT_TRUE(store->with_connection([](store::Connection& db) { return db.exec("ALTER TABLE settings RENAME TO kept"); }));
  // A read that fails differs from a document that cannot be parsed. Writing a new document here
  // would erase preferences that still exist, so the call must report failure and leave them
  // untouched.
  EXPECT_FALSE(hotkeys_persist(*store, "toggle_overlay", "Ctrl+K"));
  ASSERT_TRUE(store->with_connection([](store::Connection& db) { return db.exec("ALTER TABLE kept RENAME TO settings"); }));
  EXPECT_EQ(stored(), Json::parse(R"({"general":{"keep":true}})"));
}

TEST_F(HotkeysTest, PressesRunTheirActions) {
  int toggles = 0;
  int records = 0;
  // The actions capture local counters by reference, so they must not run after this test returns.
  manager->actions.toggle_overlay = [&] { ++toggles; };
  manager->actions.manual_capture = [&]() -> Result<void> {
    ++records;
    return Err("nothing to save");
  };
  // Runs the task at once on the calling thread, so the counters and the log are final when the
  // handler returns.
  manager->actions.post_blocking = [](std::function<void()> task) { task(); };
  hotkeys_register_at_startup(*manager, *store);
  const Shortcut overlay{platform::kModifierControl | platform::kModifierShift, "KeyO"};
  const Shortcut record{platform::kModifierControl | platform::kModifierShift, "KeyR"};
  // Four events but one run of each action: the release is ignored, and F1 belongs to no binding.
  // The gate is never opened here, and the record shortcut still runs, because the handler looks
  // it up among the bindings.
  global_shortcut_handler(manager, overlay, platform::ShortcutState::Pressed);
  global_shortcut_handler(manager, overlay, platform::ShortcutState::Released);
  global_shortcut_handler(manager, record, platform::ShortcutState::Pressed);
  global_shortcut_handler(manager, Shortcut{0, "F1"}, platform::ShortcutState::Pressed);
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(records, 1);
  EXPECT_EQ(logs.matching(log::Level::Warn, "hotkey save_clip failed: nothing to save").size(), 1U);
}

// The commands read their arguments before they look the manager and the
// store up, and answer the texts in the order the page shows them.
TEST_F(HotkeysTest, CommandsReadTheirArgumentsFirstAndAnswerTheTextsInOrder) {
  commands::CommandTable table;
  register_hotkey_commands(table);
  const auto call = [&](const shell::AppHandle& app, const std::string& name, const char* payload) {
    return qm::testing::dispatch_and_wait(table, app, name, Json::parse(payload));
  };
  // Manages neither the hotkey manager nor the store, so a command that looks them up is refused
  // with its own text.
  const shell::AppHandle bare = qm::test::test_app_handle();
  struct Case {
    const char* name;
    const char* payload;
    // The first three payloads are wrong and are refused for their arguments, although the state
    // is missing too. The last two have valid arguments and get as far as the missing state.
    // Swapping those steps in a command would change the text the page receives.
    const char* text;
  } refusals[] = {
      {"hotkey_rebind", R"({"accel":"F9"})",
       R"("invalid args `action` for command `hotkey_rebind`: command hotkey_rebind missing required key action")"},
      {"hotkey_rebind", R"({"action":"toggle_overlay"})",
       R"("invalid args `accel` for command `hotkey_rebind`: command hotkey_rebind missing required key accel")"},
      {"hotkey_reset", R"({"action":7})",
       R"("invalid args `action` for command `hotkey_reset`: invalid type: integer `7`, expected a string")"},
      {"hotkey_clear", R"({"action":"toggle_overlay"})",
       R"("state not managed for field `state` on command `hotkey_clear`. You must call `.manage()` before using this command")"},
      {"hotkey_get_all", "{}",
       R"("state not managed for field `store` on command `hotkey_get_all`. You must call `.manage()` before using this command")"},
  };
  for (const Case& c : refusals) {
    const auto answer = call(bare, c.name, c.payload);
    EXPECT_FALSE(answer.ok) << c.name << " " << c.payload;
    EXPECT_EQ(answer.text, c.text) << c.name << " " << c.payload;
  }

  const shell::AppHandle app = qm::test::test_app_handle();
  app.manage(manager);
  app.manage(store);
  // The name outside the table is stored first, but the answer below lists the table's actions in
  // their own order and puts the extra one after them.
  store_preferences(R"({"hotkeys":{"extra":"Alt+E","toggle_overlay":"Ctrl+K"}})");
  EXPECT_EQ(call(app, "hotkey_get_all", "{}").text,
            R"({"toggle_overlay":"Ctrl+K","manual_record_toggle":"Ctrl+Shift+R","extra":"Alt+E"})");
  EXPECT_EQ(call(app, "hotkey_reset", R"({"action":"toggle_overlay"})").text, "null");
  // A name outside the table has no default to go back to, so reset refuses it. Clearing it works,
  // because that needs only the stored entry, and leaves an empty text behind.
  EXPECT_EQ(call(app, "hotkey_reset", R"({"action":"extra"})").text, R"("Unknown hotkey action: extra")");
  EXPECT_EQ(call(app, "hotkey_clear", R"({"action":"extra"})").text, "null");
  EXPECT_EQ(call(app, "hotkey_get_all", "{}").text,
            R"({"toggle_overlay":"Ctrl+Shift+O","manual_record_toggle":"Ctrl+Shift+R","extra":""})");
}

}  // namespace
}  // namespace qm::hotkeys
