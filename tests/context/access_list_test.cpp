/*
 * Builds the access list once and checks it from three sides: the manifests and grants it holds,
 * the answers access_check gives for particular windows and commands, and its agreement with the
 * operations the shell carries out. The counts are exact, so a permission or grant that is added
 * or removed needs its numbers changed here too. The pattern matching behind scopes is tested
 * separately at the end.
 */
#include <gtest/gtest.h>

#include <set>

#include "context/access_list.h"
#include "shell/operations.h"

namespace qm::context {
namespace {

// Built on the first call and then shared by all tests, which is fine because they only read it.
const AccessList& list() {
  static const AccessList built = access_list_build();
  return built;
}

// The third field marks a local page: the refused window `remote` further down differs from this
// one in nothing else.
const shell::CallingWindow kMain{"main", 1, true};

TEST(AccessList, ManifestsGiveEveryOperationAnAllowAndADenyPermission) {
  const auto& manifests = list().manifests;
  ASSERT_EQ(manifests.size(), 16u);
  std::size_t operations = 0;
  for (const auto& m : manifests) {
    EXPECT_EQ(m.default_set.identifier, "default");
    std::set<std::string> allows, denies;
    for (const auto& p : m.permissions) {
      // Permissions that name no single operation have no allow or deny partner to compare.
      if (!p.operation) continue;
      (p.allow ? allows : denies).insert(*p.operation);
    }
    EXPECT_EQ(allows, denies) << m.facility;
    // Sums one facility at a time. Matching the 185 entries of operations below shows that none is
    // lost or counted under two facilities.
    operations += allows.size();
  }
  EXPECT_EQ(operations, 185u);
  EXPECT_EQ(list().operations.size(), 185u);
  EXPECT_EQ(manifests.back().facility, "core");
  EXPECT_EQ(manifests.back().default_set.permissions.size(), 9u);
  EXPECT_EQ(manifests.back().default_set.permissions.front(), "core:path:default");
}

TEST(AccessList, GrantsAreResolvedForTheMainWindowOnly) {
  EXPECT_EQ(list().allowed.size(), 112u);
  // Follows from the lists below: 112 operations are allowed and 11 of them hold two grants, so
  // 112 + 11 = 123.
  EXPECT_EQ(list().grant_count(), 123u);
  EXPECT_TRUE(list().denied.empty());
  EXPECT_TRUE(list().scopes.empty());
  EXPECT_FALSE(list().app_commands_gated);
  EXPECT_EQ(list().global_scope_allow, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  std::set<std::string> doubled;
  for (const auto& [operation, grants] : list().allowed) {
    for (const auto& g : grants) {
      // Every grant must equal this one, so the operations with two grants hold the same grant
      // twice, not grants for different windows.
      EXPECT_EQ(g, (Grant{"main", std::nullopt, ExecutionContext::Local, std::nullopt})) << operation;
    }
    if (grants.size() == 2) doubled.insert(operation);
  }
  EXPECT_EQ(doubled, (std::set<std::string>{"app|version", "event|listen", "event|unlisten", "event|emit",
                                            "event|emit_to", "opener|open_url", "window|available_monitors",
                                            "window|current_monitor", "window|inner_size", "window|is_maximized",
                                            "window|outer_position"}));
  // Prefixes include the bar, which ends the facility name and keeps a longer name with the same
  // beginning out of the count.
  auto facility_count = [](std::string_view prefix) {
    std::size_t n = 0;
    for (const auto& [operation, grants] : list().allowed) n += operation.starts_with(prefix);
    return n;
  };
  EXPECT_EQ(facility_count("window|"), 39u);
  EXPECT_EQ(facility_count("webview|"), 4u);
  EXPECT_EQ(facility_count("app|"), 8u);
  EXPECT_EQ(facility_count("menu|"), 22u);
  EXPECT_EQ(facility_count("updater|"), 0u);
  EXPECT_EQ(facility_count("global-shortcut|"), 0u);
  EXPECT_EQ(facility_count("deep-link|"), 1u);
  EXPECT_EQ(facility_count("opener|"), 2u);
}

TEST(AccessList, CallsAreCheckedAgainstTheGrants) {
  const shell::CallingWindow other{"overlay", 2, true};
  const shell::CallingWindow remote{"main", 1, false};
  struct Case {
    std::string command;
    shell::CallingWindow window;
    Json args;
    // Three outcomes are kept apart: true lets the call through, an error refuses an operation the
    // list knows, and a plain false means that the name is not in the list at all.
    Result<bool> expected;
  } cases[] = {
      {"shell:window|minimize", kMain, {}, true},
      {"shell:event|listen", kMain, {}, true},
      {"shell:app|version", kMain, {}, true},
      {"shell:window|start_resize_dragging", kMain, {}, true},
      {"shell:window|set_title", kMain, {}, Err("Command shell:window|set_title not allowed by ACL")},
      {"shell:updater|check", kMain, {}, Err("Command shell:updater|check not allowed by ACL")},
      {"shell:global-shortcut|register", kMain, {}, Err("Command shell:global-shortcut|register not allowed by ACL")},
      {"shell:opener|open_path", kMain, {}, Err("Command shell:opener|open_path not allowed by ACL")},
      {"shell:window|minimize", other, {}, Err("Command shell:window|minimize not allowed by ACL")},
      {"shell:app|version", remote, {}, Err("Command shell:app|version not allowed by ACL")},
      {"shell:window|no_such_operation", kMain, {}, false},
      {"shell:nothing", kMain, {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(access_check(list(), c.command, c.window, c.args), c.expected) << c.command;
}

TEST(AccessList, TheUrlOpenerStaysInsideItsScope) {
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {
      {"mailto:team@quillmarsh.gg", true}, {"tel:+4912345", true},      {"https://quillmarsh.gg/faq", true},
      {"http://example.test/", true},      {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
      {"", false},                          {"HTTPS://upper.test", false},
  };
  for (const auto& c : cases) {
    auto result = access_check(list(), "shell:opener|open_url", kMain, Json{{"url", c.url}});
    if (c.allowed) EXPECT_EQ(result, true) << c.url;
    else EXPECT_EQ(result, Err("Not allowed to open url " + c.url)) << c.url;
  }
}

TEST(AccessList, EveryOperationTheShellCarriesOutIsGrantedToTheMainWindow) {
  for (const auto& name : shell::shell_operation_names()) {
    // Checked apart from the grant, so a failure shows whether the name is unknown or merely not
    // granted.
    EXPECT_TRUE(list().knows(name)) << name;
    EXPECT_EQ(access_check(list(), "shell:" + name, kMain, Json::object()), true) << name;
  }
}

TEST(GlobMatch, StarsMatchAnyRun) {
  struct Case {
    std::string pattern, text;
    bool match;
  } cases[] = {{"main", "main", true},  {"main", "main2", false}, {"*", "", true},        {"http://*", "http://", true},
               {"a*c", "abbbc", true},   {"a*c", "abbb", false},    {"*b*", "abc", true},    {"", "", true},
               {"", "x", false},         {"**", "x/y", true}};
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

}  // namespace
}  // namespace qm::context
