/*
 * Checks the application context built from the embedded assets: its fixed settings, the facility
 * settings, the default icon, version ordering and the handler for shell commands. The tests read
 * one shared context, and the last one sends hand-made invocations through its shell_operations
 * with a resolver that records the answer. No window is opened, which is what lets the handler's
 * refusals and its missing-window answer be seen on their own.
 */
#include <gtest/gtest.h>

#include "context/context.h"
#include "shell/operations.h"

namespace qm::context {
namespace {

// Built on the first call and then shared, so a test must not depend on being the first to ask for
// it.
const AppContext& context() {
  static const AppContext built = *generate_context(embedded_asset_store());
  return built;
}

TEST(Context, CarriesTheFixedConfiguration) {
  const AppContext& c = context();
  EXPECT_EQ(c.product_name, "quillmarsh-companion");
  EXPECT_EQ(c.version, "1.0.4");
  EXPECT_EQ(c.identifier, "com.quillmarsh.rarivuzaz");
  EXPECT_EQ(c.package.name, "quillmarsh-companion");
  EXPECT_EQ(c.package.version, (SemVer{1, 0, 4, "", ""}));
  // Ties the parsed version to the text one, so changing only one of them fails.
  EXPECT_EQ(c.package.version.text(), c.version);
  EXPECT_EQ(c.package.authors, "you");
  EXPECT_EQ(c.package.description, "The Official standalone Quillmarsh Desktop Rarivuzaz");
  EXPECT_EQ(c.dev_url.host, "localhost");
  EXPECT_EQ(c.dev_url.port, 1420);
  EXPECT_EQ(c.dev_url.path, "/");
  EXPECT_EQ(c.frontend_dist, "../dist");
  EXPECT_EQ(c.bundle_icons.size(), 5u);
  EXPECT_EQ(c.asset_scope_allow, std::vector<std::string>{"**"});
  EXPECT_TRUE(c.asset_scope_deny.empty());
  EXPECT_TRUE(c.csp_modification);
  EXPECT_NE(c.csp, c.dev_csp);
  ASSERT_TRUE(c.access_list && c.asset_store && c.assets && c.shell_operations);
}

TEST(Context, FacilitySettingsAreDeepLinksThenTheUpdater) {
  const Json& f = context().facilities;
  ASSERT_TRUE(f.is_object());
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f.begin().key(), "deep-link");
  EXPECT_EQ(f["deep-link"]["desktop"]["schemes"], Json::array({"quillmarsh-desktop"}));
  // The schemes are held twice, in the settings tree and as a plain list, and the two must agree.
  EXPECT_EQ(context().deep_link_schemes, std::vector<std::string>{"quillmarsh-desktop"});
  const Json& updater = f["updater"];
  ASSERT_EQ(updater["endpoints"].size(), 1u);
  EXPECT_TRUE(updater["endpoints"][0].get<std::string>().ends_with("/rarivuzaz/latest.json"));
  EXPECT_EQ(updater["windows"]["installMode"], "passive");
  EXPECT_EQ(updater["pubkey"].get<std::string>().size(), 152u);
}

TEST(Context, TheDefaultWindowIconIsAThirtyTwoPixelRgbaImage) {
  const shell::WindowIcon& icon = context().default_icon;
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  // 32 x 32 pixels of 4 bytes each make 4096; the alpha is the fourth byte of a pixel.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Transparent corners around an opaque mark.
  EXPECT_EQ(icon.rgba[3], 0);
  // Row 16, column 16: (16 * 32 + 16) * 4 = 2112, so its alpha sits at 2115.
  std::size_t centre = (16 * 32 + 16) * 4;
  EXPECT_EQ(icon.rgba[centre + 3], 255);
}

TEST(SemVer, ComparesAsVersionsNotText) {
  // Dereferences the parse result, so it may be given only valid versions.
  auto v = [](const char* text) { return *semver_parse(text); };
  EXPECT_LT(v("1.0.3"), v("1.0.4"));
  // As text "10" sorts before "4"; the parts have to be compared as numbers, in the pre-release as
  // well.
  EXPECT_LT(v("1.0.4"), v("1.0.10"));
  EXPECT_LT(v("1.0.4-beta.2"), v("1.0.4-beta.11"));
  EXPECT_LT(v("1.0.4-beta"), v("1.0.4"));
  // A numeric pre-release part ranks below one with letters, and build metadata after the plus
  // takes no part in the comparison.
  EXPECT_LT(v("1.0.4-1"), v("1.0.4-alpha"));
  EXPECT_EQ(v("1.0.4+build.7"), v("1.0.4"));
  for (const char* bad : {"", "1.0", "1.0.4.1", "01.0.4", "1.a.4", "1.0.4-", "1.0.4-be$ta", "v1.0.4"})
    EXPECT_FALSE(semver_parse(bad)) << bad;
}

// The handler the shell runs for "shell:" names: the gate decides first.
TEST(ShellOperations, TheGateRefusesOrPassesBeforeAnyOperationRuns) {
  shell::ShellBuilder builder;  // no display needed: nothing here touches a window
  shell::AppHandle app = builder.handle();
  // The resolver writes into the local outcome by reference, so the answer has to come before run
  // returns.
  auto run = [&](const std::string& command, shell::CallingWindow window) {
    struct Outcome {
      bool handled = false;
      bool answered = false;
      bool ok = false;
      Json value;
    } outcome;
    shell::Invocation invocation;
    invocation.command = command;
    invocation.payload = Json::object();
    invocation.window = window;
    invocation.resolver = std::make_shared<shell::Resolver>([&](bool ok, std::string text) {
      outcome.answered = true;
      outcome.ok = ok;
      outcome.value = json_parse(text).value();
    });
    outcome.handled = context().shell_operations(app, invocation);
    return outcome;
  };
  // A refusal still counts as handled: the command was dealt with, and the caller gets the reason
  // as a failed answer.
  auto refused = run("shell:window|set_title", {"main", 1, true});
  EXPECT_TRUE(refused.handled);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Command shell:window|set_title not allowed by ACL");

  // Granted, but the shell does not carry it out: the caller hears "not found".
  EXPECT_FALSE(run("shell:menu|popup", {"main", 1, true}).handled);
  EXPECT_FALSE(run("shell:no|such", {"main", 1, true}).handled);

  // This command passes the gate, but the builder has no window for the caller's label, so the
  // operation answers with that instead of a version.
  auto gone = run("shell:app|version", {"main", 1, true});
  EXPECT_TRUE(gone.handled);
  EXPECT_EQ(gone.value, "the calling window is gone");
}

}  // namespace
}  // namespace qm::context
