/*
 * Drives the store's commands through the dispatcher and checks both the answer the page would get
 * and the text the settings table then holds. A payload goes through the command table to a
 * handler, which finds the store as state managed by the application handle; the answer comes back
 * through a resolver. Most tests wait for each answer before looking at the store, while the
 * ordering test keeps futures and collects them later. Calling settings_set directly goes around
 * the commands' checks, which is how the tests plant text that a command would refuse or never
 * write.
 */
#include <chrono>
#include <future>
#include <thread>

#include "commands/dispatcher.h"
#include "fixtures/dispatch.h"
#include "support/test_host.h"
#include "store/app_store.h"
#include "store/commands.h"
#include "store_fixture.h"

namespace qm::store::testing {
namespace {

using Answer = qm::testing::CommandAnswer;

class SettingCommandsTest : public StoreTest {
 protected:
  SettingCommandsTest() {
    // Both steps have to come before the first call: the table supplies the handlers and the
    // managed store is the state they work on. A handle without the store gets a rejection, as
    // BadArgumentsAreRejectedBeforeTheStore shows.
    register_store_commands(table_);
    app_.manage(store_);
  }

  Answer call(const std::string& name, const char* payload) { return call_on(app_, name, payload); }

  // Dispatches as the page does and hands back the answer to come.
  std::future<Answer> send(const std::string& name, Json payload) {
    // Shared with the resolver because the answer may arrive on another thread after this function
    // has returned; the caller keeps only the future.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    shell::Invocation invocation;
    invocation.command = name;
    invocation.payload = std::move(payload);
    invocation.resolver = std::make_shared<shell::Resolver>(qm::testing::deliver_to(promise), name);
    EXPECT_TRUE(commands::invoke_dispatch(table_, app_, invocation));
    return future;
  }

  Answer call_on(const shell::AppHandle& app, const std::string& name, const char* payload) {
    return qm::testing::dispatch_and_wait(table_, app, name, Json::parse(payload));
  }

  // Members are initialised in this order and before the constructor body, so the store is open
  // and the handle exists by the time one is given to the other.
  std::shared_ptr<AppStore> store_ = open();
  shell::AppHandle app_ = qm::test::test_app_handle();
  commands::CommandTable table_;
};

TEST_F(SettingCommandsTest, ValuesTravelAsJson) {
  // A key that was never stored answers with success and null, so the page cannot tell it from a
  // stored null; the store itself can, with nullopt against the text null.
  EXPECT_EQ(call("app_setting_get", R"({"key":"never"})"), (Answer{true, nullptr}));

  EXPECT_EQ(call("app_setting_set", R"({"key":"k","value":"x"})"), (Answer{true, nullptr}));
  // The table holds the JSON encoding of a value, so the string x is kept as three characters,
  // quotes included.
  EXPECT_EQ(settings_get(*store_, "k"), "\"x\"");
  EXPECT_EQ(call("app_setting_get", R"({"key":"k"})"), (Answer{true, "x"}));

  EXPECT_EQ(call("app_setting_set", R"({"key":"k","value":null})"), (Answer{true, nullptr}));
  EXPECT_EQ(settings_get(*store_, "k"), "null");
  EXPECT_EQ(call("app_setting_get", R"({"key":"k"})"), (Answer{true, nullptr}));

  EXPECT_EQ(call("app_setting_set", R"({"key":"preferences","value":{ "general" : {"z":1, "a":[true, 1.5]} }})"),
            (Answer{true, nullptr}));
  // Spaces outside strings are gone but the members keep the order they were sent in: z stays
  // ahead of a, where a sorted object would put a first.
  EXPECT_EQ(settings_get(*store_, "preferences"), R"({"general":{"z":1,"a":[true,1.5]}})");
  EXPECT_EQ(call("app_setting_get", R"({"key":"preferences"})").value.dump(), R"({"general":{"z":1,"a":[true,1.5]}})");

  // Text that is not exactly one JSON value reads as null instead of failing. The last two begin
  // with a complete value, so they also show that whatever follows it counts.
  for (const char* stored : {"bare", "1 2", "{\"a\":1}x"}) {
    ASSERT_TRUE(settings_set(*store_, "raw", stored));
    EXPECT_EQ(call("app_setting_get", R"({"key":"raw"})"), (Answer{true, nullptr})) << stored;
  }
  // White space around a single value is still valid JSON, so this one reads as 7.
  ASSERT_TRUE(settings_set(*store_, "raw", " 7 \n"));
  EXPECT_EQ(call("app_setting_get", R"({"key":"raw"})"), (Answer{true, 7}));
}

TEST_F(SettingCommandsTest, WritingPreferencesRefreshesTheNativeReaders) {
  // This read before the write matters: a reader that held on to its first result would still say
  // false after the command has stored true.
  EXPECT_FALSE(highlight_social_prefs_get(*store_).first.enabled);
  ASSERT_TRUE(call("app_setting_set", R"({"key":"preferences","value":{"highlights":{"enabled":true}}})").ok);
  EXPECT_TRUE(highlight_social_prefs_get(*store_).first.enabled);
  ASSERT_TRUE(call("app_setting_set", R"({"key":"steam_account_id","value":"12"})").ok);
  EXPECT_EQ(current_steam_account_id(*store_), std::nullopt);  // stored with its quotes: not a number
}

TEST_F(SettingCommandsTest, CredentialKeysStayNative) {
  // Planted through the store, since the command refuses this key; the last look at the store
  // shows that the refused write left the value alone.
  ASSERT_TRUE(settings_set(*store_, "rarivuzaz_install_token", "secret-token"));
  const std::string refused = "the setting \"rarivuzaz_install_token\" is not available to the interface";
  EXPECT_EQ(call("app_setting_get", R"({"key":"rarivuzaz_install_token"})"), (Answer{false, refused}));
  EXPECT_EQ(call("app_setting_set", R"({"key":"rarivuzaz_install_token","value":"mine"})"), (Answer{false, refused}));
  EXPECT_EQ(settings_get(*store_, "rarivuzaz_install_token"), "secret-token");
  // Only the exact key is held back.
  EXPECT_TRUE(call("app_setting_set", R"({"key":"rarivuzaz_install_token_x","value":1})").ok);
  // Passes whether or not this key has a value, because an absent one answers null and not an
  // error.
  EXPECT_TRUE(call("app_setting_get", R"({"key":"rarivuzaz_install_id"})").ok);
}

TEST_F(SettingCommandsTest, BadArgumentsAreRejectedBeforeTheStore) {
  auto missing = call("app_setting_get", "{}");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.value.get<std::string>().find("missing required key key"), std::string::npos);
  auto typed = call("app_setting_set", R"({"key":5,"value":1})");
  EXPECT_FALSE(typed.ok);
  EXPECT_NE(typed.value.get<std::string>().find("invalid type: integer `5`"), std::string::npos);
  // A missing value is an error, whereas an explicit null is accepted and stored, as
  // ValuesTravelAsJson shows.
  EXPECT_FALSE(call("app_setting_set", R"({"key":"k"})").ok);
  EXPECT_EQ(settings_get(*store_, "k"), std::nullopt);

  // A value the bridge could never hand back is not stored; 512 levels are.
  auto nested = [](std::size_t depth) {
    // For a depth of 2 this gives {"key":"k","value":[[]]}. The limit counts the levels of the
    // value alone: 512 pass although the payload object around them adds one more.
    return R"({"key":"k","value":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_EQ(call("app_setting_set", nested(513).c_str()),
            (Answer{false, "invalid args `value` for command `app_setting_set`: nested deeper than 512 levels"}));
  EXPECT_EQ(settings_get(*store_, "k"), std::nullopt);
  EXPECT_TRUE(call("app_setting_set", nested(512).c_str()).ok);

  // This handle has no store managed, so well-formed arguments still end in a rejection that names
  // the missing state.
  shell::AppHandle bare = qm::test::test_app_handle();
  auto unmanaged = call_on(bare, "app_setting_get", R"({"key":"k"})");
  EXPECT_FALSE(unmanaged.ok);
  EXPECT_NE(unmanaged.value.get<std::string>().find("state"), std::string::npos);
}

TEST_F(SettingCommandsTest, DatabaseErrorsBecomeTheRejection) {
  // The trigger aborts every insert into settings with its own message. Both commands answer with
  // exactly that message, so the database's text reaches the page with nothing added.
  ASSERT_TRUE(store_->exec("CREATE TRIGGER refuse BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'database is full'); END"));
  EXPECT_EQ(call("app_setting_set", R"({"key":"k","value":1})"), (Answer{false, "database is full"}));
  EXPECT_EQ(call("app_preferences_update", R"({"changes":{"general":{"a":1}}})"), (Answer{false, "database is full"}));
}

TEST_F(SettingCommandsTest, AReadTheDatabaseRefusesIsNotNothingStored) {
  ASSERT_TRUE(settings_set(*store_, "preferences", R"({"general":{"ftueCompleted":true}})"));
  // Renaming the table makes every read and write fail while its rows stay intact; renaming it
  // back lets the last check prove that the document survived the refused update.
  ASSERT_TRUE(store_->exec("ALTER TABLE settings RENAME TO kept"));
  auto read = call("app_setting_get", R"({"key":"preferences"})");
  EXPECT_FALSE(read.ok);
  EXPECT_NE(read.value.get<std::string>().find("no such table"), std::string::npos) << read.value;
  // Nor does a change go out over a document that could not be read.
  EXPECT_FALSE(call("app_preferences_update", R"({"changes":{"general":{"ftueCompleted":false}}})").ok);
  ASSERT_TRUE(store_->exec("ALTER TABLE kept RENAME TO settings"));
  EXPECT_EQ(settings_get(*store_, "preferences"), R"({"general":{"ftueCompleted":true}})");
}

TEST_F(SettingCommandsTest, APreferencesUpdateChangesOnlyWhatItNames) {
  // Stored by another writer since the page read the document: a hotkey and
  // the remembered close choice, beside a key this build does not know.
  ASSERT_TRUE(settings_set(*store_, "preferences",
                           R"({"hotkeys":{"manual_record_toggle":"Ctrl+Alt+K"},"general":{"exitOnClose":true,)"
                           R"("closeBehaviorRemembered":true,"later":1},"social":null})"));
  auto reply = call("app_preferences_update",
                    R"({"changes":{"highlights":{"galleryLayout":"flat","filterPresets":[{"name":"a"}]},)"
                    R"("general":{"rankDisplay":"pp"},"social":{"liveGamePush":false}}})");
  ASSERT_TRUE(reply.ok) << reply.value;
  // Sections and members already stored keep their place and new ones go to the end: rankDisplay
  // follows later, and highlights follows social. The stored null for social gives way to an
  // object holding the one member named.
  const std::string expected =
      R"({"hotkeys":{"manual_record_toggle":"Ctrl+Alt+K"},"general":{"exitOnClose":true,"closeBehaviorRemembered":true,)"
      R"("later":1,"rankDisplay":"pp"},"social":{"liveGamePush":false},)"
      R"("highlights":{"galleryLayout":"flat","filterPresets":[{"name":"a"}]}})";
  // The reply is the whole merged document, not just the changes, and matches the stored text
  // character for character.
  EXPECT_EQ(reply.value.dump(), expected);
  EXPECT_EQ(settings_get(*store_, "preferences"), expected);
  // A list or an object named as a member replaces it whole.
  ASSERT_TRUE(call("app_preferences_update", R"({"changes":{"highlights":{"filterPresets":[]}}})").ok);
  EXPECT_EQ(call("app_setting_get", R"({"key":"preferences"})").value["highlights"]["filterPresets"], Json::array());
}

TEST_F(SettingCommandsTest, APreferencesUpdateNamesSectionsOfMembers) {
  ASSERT_TRUE(settings_set(*store_, "preferences", R"({"general":{"a":1}})"));
  // Changes must be an object whose members are all objects. Null is refused too, so a section
  // cannot be cleared that way, even though a stored null section is accepted and filled.
  for (const char* changes : {R"([])", R"("general")", R"({"general":true})", R"({"general":[1]})", R"({"general":null})"}) {
    auto refused = call("app_preferences_update", (std::string(R"({"changes":)") + changes + "}").c_str());
    EXPECT_FALSE(refused.ok) << changes;
    EXPECT_NE(refused.value.get<std::string>().find("invalid args `changes`"), std::string::npos) << refused.value;
  }
  EXPECT_FALSE(call("app_preferences_update", "{}").ok);
  EXPECT_EQ(settings_get(*store_, "preferences"), R"({"general":{"a":1}})");
  // Nothing stored, or a document that is not an object: a fresh one.
  for (const char* stored : {"not json", "[1]"}) {
    ASSERT_TRUE(settings_set(*store_, "preferences", stored));
    EXPECT_EQ(call("app_preferences_update", R"({"changes":{"general":{"a":2}}})"),
              (Answer{true, Json::parse(R"({"general":{"a":2}})")}));
  }
}

// The page's writes wait on the disk: held by another writer, a write
// leaves the calling thread at once and lands when the store is free, in
// the order the page sent it.
TEST_F(SettingCommandsTest, WritesLeaveTheCallingThreadAndLandInTheOrderSent) {
  // Keeps the store's connection busy in the holder thread until the test lets go. Both promises
  // are declared before the jthread, whose destructor joins, so they outlive the thread that uses
  // them.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> holding;
  std::jthread holder([&] {
    store_->with_connection([&](Connection&) {
      holding.set_value();
      // The wait is bounded so that a dispatch that blocked on the store would come back after
      // about 10 seconds and fail the 2 second check, instead of hanging the test.
      released.wait_for(std::chrono::seconds(10));
    });
  });
  // Without this wait the first sends could reach the store before the holder has taken it, and
  // the timing would prove nothing.
  holding.get_future().wait();

  std::vector<std::future<Answer>> answers;
  const auto started = std::chrono::steady_clock::now();
  for (int i = 1; i <= 20; ++i) {
    // The two commands alternate with a rising i, 40 sends in all, so a last value of 20 under
    // both keys means that no earlier write landed after the final one.
    answers.push_back(send("app_setting_set", {{"key", "k"}, {"value", i}}));
    answers.push_back(send("app_preferences_update", {{"changes", {{"general", {{"n", i}}}}}}));
  }
  // Taken before the release, so it covers only the sends made while the store was held.
  const auto dispatched = std::chrono::steady_clock::now() - started;
  release.set_value();
  // Each get waits for its write to be answered, so the store is read only after all 40 are done.
  for (auto& answer : answers) EXPECT_TRUE(answer.get().ok);
  EXPECT_LT(dispatched, std::chrono::seconds(2));
  EXPECT_EQ(settings_get(*store_, "k"), "20");
  EXPECT_EQ(settings_get(*store_, "preferences"), R"({"general":{"n":20}})");
}

// The page lays the stored document over its defaults member by member; a
// member of these names would reach its objects' machinery instead.
TEST_F(SettingCommandsTest, PreferencesNamedLikeAnObjectsMachineryAreRefusedAndDropped) {
  // Goes in through the store because the update command would refuse these names.
  ASSERT_TRUE(settings_set(*store_, "preferences",
                           R"({"__proto__":{"a":1},"general":{"prototype":1,"x":1,"list":[{"constructor":2,"y":3}]}})"));
  // The names are refused at every depth tried: as a section, as a member, in a nested object and
  // in an object inside a list.
  for (const char* changes : {R"({"__proto__":{"a":1}})", R"({"general":{"constructor":1}})",
                              R"({"general":{"mixer":{"prototype":{"gain":1}}}})",
                              R"({"general":{"presets":[{"__proto__":{}}]}})"}) {
    SCOPED_TRACE(changes);
    auto refused = call("app_preferences_update", (R"({"changes":)" + std::string(changes) + "}").c_str());
    EXPECT_FALSE(refused.ok);
    // Only the start of the message is compared, since the name that follows the backtick differs
    // from case to case.
    EXPECT_TRUE(refused.value.get<std::string>().starts_with(
        "invalid args `changes` for command `app_preferences_update`: a preference may not be named `"))
        << refused.value;
  }
  // The next change leaves the names an earlier version stored behind.
  auto changed = call("app_preferences_update", R"({"changes":{"general":{"z":2}}})");
  ASSERT_TRUE(changed.ok) << changed.value;
  // The __proto__ section goes with all it held, prototype leaves general, and constructor leaves
  // the object in the list, which keeps y. The ordinary members stay in order and z joins at the
  // end.
  const std::string healed = R"({"general":{"x":1,"list":[{"y":3}],"z":2}})";
  EXPECT_EQ(changed.value.dump(), healed);
  EXPECT_EQ(settings_get(*store_, "preferences"), healed);
}

}  // namespace
}  // namespace qm::store::testing
