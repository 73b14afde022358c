// The reload command through the real dispatcher, beside the settings
// command the interface stores the catalog with.
#include "buildlab/commands.h"

#include <gtest/gtest.h>

#include "catalog_fixture.h"
#include "fixtures/dispatch.h"
#include "store/commands.h"
#include "support/test_host.h"

namespace qm::buildlab::testing {
namespace {

using Answer = qm::testing::CommandAnswer;

// Sends commands by name through table_ to handlers that work on what app_ manages: the store and
// the build lab state. `app_setting_set` writes the catalog text, get() reads it back through the
// same store and state, and the reload command makes the next get() parse again. The state in use
// is state_ptr_, not the inherited state_, so the base class's load() would fill a cache these
// commands never touch.
class BuildLabCommandsTest : public CatalogTest {
 protected:
  BuildLabCommandsTest() {
    store::register_store_commands(table_);
    register_buildlab_commands(table_);
    app_.manage(store_);
    app_.manage(state_ptr_);
  }

  Answer call(const shell::AppHandle& app, const std::string& name, const std::string& payload) {
    return qm::testing::dispatch_and_wait(table_, app, name, Json::parse(payload));
  }
  // The value is spliced in as raw JSON, so callers pass an object and not a quoted string.
  Answer store_catalog(const std::string& value) {
    return call(app_, "app_setting_set", R"({"key":"catalog","value":)" + value + "}");
  }
  std::shared_ptr<const CatalogIndex> get() { return buildlab_catalog_get(*state_ptr_, *store_); }

  std::shared_ptr<BuildLabState> state_ptr_ = std::make_shared<BuildLabState>();
  shell::AppHandle app_ = qm::test::test_app_handle();
  commands::CommandTable table_;
};

TEST_F(BuildLabCommandsTest, AStoredCatalogLoadsOnceAndAgainAfterAReload) {
  ASSERT_EQ(store_catalog(R"({"build_id":"b1","items":[{"class_name":"upgrade_x","cost":500}]})"),
            (Answer{true, nullptr}));
  auto first = get();
  ASSERT_TRUE(first);
  EXPECT_EQ(get(), first);
  EXPECT_EQ(parsed_lines(), 1u);

  ASSERT_TRUE(store_catalog(R"({"build_id":"b2"})").ok);
  // Storing leaves the cache alone, so the old index is served until the reload.
  EXPECT_EQ(get()->build_id, "b1");
  EXPECT_EQ(call(app_, "buildlab_reload_catalog", "{}"), (Answer{true, nullptr}));
  EXPECT_EQ(call(app_, "buildlab_reload_catalog", "{}"), (Answer{true, nullptr}));
  EXPECT_EQ(get()->build_id, "b2");
  EXPECT_EQ(first->items_by_class.at("upgrade_x")->cost, 500.0);
  EXPECT_EQ(parsed_lines(), 2u);
}

TEST_F(BuildLabCommandsTest, TheSetterStoresDeepValuesAndTheReaderRefusesThem) {
  const auto deep = [](std::size_t arrays) {
    return R"({"items":[{"properties":{"P":{"value":)" + nested_arrays(arrays) + "}}}]}";
  };
  // 122 arrays make 127 levels, the deepest the reader takes; 200 make 205.
  ASSERT_EQ(store_catalog(deep(122)), (Answer{true, nullptr}));
  EXPECT_TRUE(get());
  ASSERT_EQ(store_catalog(deep(200)), (Answer{true, nullptr}));
  // Without the reload the index loaded above would still be returned and hide the refusal.
  ASSERT_TRUE(call(app_, "buildlab_reload_catalog", "{}").ok);
  EXPECT_EQ(get(), nullptr);
  // The refused text is still stored at its full length.
  EXPECT_EQ(store::settings_get(*store_, "catalog")->size(), deep(200).size());
}

TEST_F(BuildLabCommandsTest, TheReloadNamesItsStateWhenNoneIsManaged) {
  // The command is registered in table_, but this handle manages nothing, so the failure comes
  // from looking up the state.
  shell::AppHandle bare = qm::test::test_app_handle();
  Answer answer = call(bare, "buildlab_reload_catalog", "{}");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value,
            "state not managed for field `bl` on command `buildlab_reload_catalog`. You must call `.manage()` before "
            "using this command");
}

}  // namespace
}  // namespace qm::buildlab::testing
