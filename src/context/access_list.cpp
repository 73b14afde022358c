/*
 * Builds the table of shell operations the main window may call, and checks single calls against
 * it. access_list_build turns the constant facility table into manifests of allow and deny
 * permissions, then expands the main window's capability through them into grants keyed by
 * operation, such as "window|show", and into a list of url patterns. access_check reads that
 * finished list: it looks the operation up, weighs denials before allowances, and for opening a
 * url also tests the url against the patterns.
 */
#include "context/access_list.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <initializer_list>

namespace qm::context {
namespace {

// The two names serve different keys: permission identifiers start with `facility`
// ("core:window:allow-show"), while calls and grant keys start with `call` ("window|show"). They
// differ for the core facilities and are equal for the rest.
struct FacilitySpec {
  std::string_view facility;  // manifest name
  std::string_view call;      // prefix of the operation in a call: "window" in "window|minimize"
  std::initializer_list<std::string_view> granted_by_default;
  std::initializer_list<std::string_view> others;
};

// Every operation of every facility; the first list is what the facility's
// default set grants.
const FacilitySpec kFacilities[] = {
    {"core:app", "app",
     {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener", "remove_listener",
      "supports_multiple_windows"},
     {"app_show", "app_hide", "default_window_icon", "set_app_theme", "set_dock_visibility",
      "fetch_data_store_identifiers", "remove_data_store"}},
    {"core:event", "event", {"listen", "unlisten", "emit", "emit_to"}, {}},
    {"core:image", "image", {"new", "from_bytes", "from_path", "rgba", "size"}, {}},
    {"core:menu", "menu",
     {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
      "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
      "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"},
     {}},
    {"core:path", "path",
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"},
     {}},
    {"core:resources", "resources", {"close"}, {}},
    {"core:tray", "tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
      "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"},
     {}},
    {"core:webview", "webview",
     {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
     {"create_webview", "create_webview_window", "webview_close", "set_webview_size", "set_webview_position",
      "set_webview_focus", "set_webview_zoom", "webview_hide", "webview_show", "print", "reparent",
      "clear_all_browsing_data", "set_webview_background_color", "set_webview_auto_resize"}},
    {"core:window", "window",
     {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
      "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
      "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "is_always_on_top", "title",
      "theme", "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position",
      "activity_name", "scene_identifier", "internal_toggle_maximize"},
     {"minimize", "unminimize", "toggle_maximize", "show", "hide", "close", "set_focus", "set_size",
      "set_position", "start_dragging", "start_resize_dragging", "create", "destroy", "maximize", "unmaximize",
      "center", "set_title", "set_always_on_top", "set_always_on_bottom", "set_fullscreen",
      "set_simple_fullscreen", "set_decorations", "set_shadow", "set_min_size", "set_max_size",
      "set_size_constraints", "set_resizable", "set_maximizable", "set_minimizable", "set_closable", "set_enabled",
      "set_content_protected", "set_skip_taskbar", "set_cursor_grab", "set_cursor_visible", "set_cursor_icon",
      "set_cursor_position", "set_ignore_cursor_events", "set_icon", "set_progress_bar", "set_badge_count",
      "set_badge_label", "set_overlay_icon", "set_visible_on_all_workspaces", "set_title_bar_style", "set_theme",
      "set_background_color", "set_effects", "request_user_attention", "set_focusable"}},
    {"autostart", "autostart", {"enable", "disable", "is_enabled"}, {}},
    {"deep-link", "deep-link", {"get_current"}, {"register", "unregister", "is_registered"}},
    {"global-shortcut", "global-shortcut", {},
     {"register", "register_all", "unregister", "unregister_all", "is_registered"}},
    {"opener", "opener", {"open_url", "reveal_item_in_dir"}, {"open_path"}},
    {"updater", "updater", {"check", "download", "install", "download_and_install"}, {}},
    {"window-state", "window-state", {"filename", "restore_state", "save_window_state"}, {}},
};

// The core umbrella's default set names these facilities' default sets.
constexpr std::string_view kCoreDefaults[] = {"core:path",  "core:event", "core:window",
                                              "core:webview", "core:app", "core:image",
                                              "core:resources", "core:menu", "core:tray"};

constexpr std::string_view kOpenerScopePermission = "opener:allow-default-urls";
constexpr std::string_view kOpenUrl = "opener|open_url";
// Patterns for glob_match, where a star stands for any run of characters, slashes included.
const std::vector<std::string> kOpenerUrlScope = {"mailto:*", "tel:*", "http://*", "https://*"};

// The main window's capability: the defaults it builds on, the window
// controls of its own title bar, and the operations its interface calls by
// name (some of which a default already grants).
constexpr std::string_view kMainCapability[] = {
    "core:default",
    "autostart:default",
    "deep-link:default",
    "opener:default",
    "window-state:default",
    "core:window:allow-minimize",
    "core:window:allow-unminimize",
    "core:window:allow-toggle-maximize",
    "core:window:allow-show",
    "core:window:allow-hide",
    "core:window:allow-close",
    "core:window:allow-set-focus",
    "core:window:allow-set-size",
    "core:window:allow-set-position",
    "core:window:allow-start-dragging",
    "core:window:allow-start-resize-dragging",
    "core:app:allow-version",
    "core:event:allow-listen",
    "core:event:allow-unlisten",
    "core:event:allow-emit",
    "core:event:allow-emit-to",
    "opener:allow-open-url",
    "core:window:allow-available-monitors",
    "core:window:allow-current-monitor",
    "core:window:allow-inner-size",
    "core:window:allow-is-maximized",
    "core:window:allow-outer-position",
};
// Holds no star, so glob_match accepts just the window label equal to it.
constexpr std::string_view kMainWindowPattern = "main";

// Permission identifiers are spelt with dashes but grant keys keep the underscores:
// "start_dragging" is permitted by "core:window:allow-start-dragging" and looked up as
// "window|start_dragging".
std::string dashed(std::string_view operation) {
  std::string out(operation);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// Gives each operation an allow and a deny permission, and puts the allow ones of the first list
// in the default set. For "deep-link", four operations make eight permissions, while the default
// set names one, "deep-link:allow-get-current".
PermissionManifest manifest_for(const FacilitySpec& spec) {
  PermissionManifest manifest;
  manifest.facility = std::string(spec.facility);
  manifest.default_set.identifier = "default";
  auto add_pair = [&](std::string_view operation) {
    for (bool allow : {true, false}) {
      manifest.permissions.push_back({fmt::format("{}:{}-{}", spec.facility, allow ? "allow" : "deny", dashed(operation)),
                                      std::string(operation), allow, {}});
    }
  };
  for (auto operation : spec.granted_by_default) {
    add_pair(operation);
    manifest.default_set.permissions.push_back(fmt::format("{}:allow-{}", spec.facility, dashed(operation)));
  }
  for (auto operation : spec.others) add_pair(operation);
  // This permission has no operation, just url patterns. The main capability reaches it through
  // "opener:default" alone, so without its place in the default set the url scope would stay empty
  // and access_check would refuse every url.
  if (spec.facility == "opener") {
    manifest.permissions.push_back({std::string(kOpenerScopePermission), std::nullopt, true, kOpenerUrlScope});
    manifest.default_set.permissions.emplace_back(kOpenerScopePermission);
  }
  return manifest;
}

// Expands identifiers into grants written to `out`. Both maps hold pointers into the manifests of
// that same list, so the manifests must not move or grow while a Resolver is in use.
struct Resolver {
  std::map<std::string, std::pair<const FacilitySpec*, const Permission*>, std::less<>> permissions;
  std::map<std::string, const PermissionSet*, std::less<>> sets;  // "core:window:default"
  AccessList* out;

  // Follows sets down to single permissions: "core:default" leads to "core:window:default", then
  // to "core:window:allow-title", which becomes a grant under "window|title". The recursion ends
  // because the umbrella set names facility sets and those name permissions. An identifier found
  // in neither map adds nothing and raises no error, so a misspelt capability entry leaves its
  // operation ungranted.
  void grant(std::string_view identifier) {
    if (auto set = sets.find(identifier); set != sets.end()) {
      for (const auto& member : set->second->permissions) grant(member);
      return;
    }
    auto found = permissions.find(identifier);
    if (found == permissions.end()) return;
    auto [spec, permission] = found->second;
    // A permission without an operation widens the url scope and makes no grant.
    if (!permission->operation) {
      out->global_scope_allow.insert(out->global_scope_allow.end(), permission->scope_allow.begin(),
                                     permission->scope_allow.end());
      return;
    }
    std::string key = fmt::format("{}|{}", spec->call, *permission->operation);
    auto& table = permission->allow ? out->allowed : out->denied;
    // Repeats are kept: "app|version" gets one grant through "core:default" and another from
    // "core:app:allow-version". The check stops at the first match, so a repeat changes
    // grant_count but no answer.
    table[key].push_back({std::string(kMainWindowPattern), std::nullopt, ExecutionContext::Local, std::nullopt});
  }
};

}  // namespace

// Counts grants rather than operations, so an operation granted twice counts twice; denials are
// left out.
std::size_t AccessList::grant_count() const {
  std::size_t n = 0;
  for (const auto& [operation, grants] : allowed) n += grants.size();
  return n;
}

AccessList access_list_build() {
  AccessList list;
  for (const auto& spec : kFacilities) {
    list.manifests.push_back(manifest_for(spec));
    // Both lists go into `operations`, whether or not the main window is granted them; grants are
    // kept separately in `allowed`.
    for (auto op : spec.granted_by_default) list.operations.insert(fmt::format("{}|{}", spec.call, op));
    for (auto op : spec.others) list.operations.insert(fmt::format("{}|{}", spec.call, op));
  }
  // The umbrella has no permissions of its own, just a default set naming other default sets. It
  // is pushed last, which the back() call below relies on.
  PermissionManifest umbrella;
  umbrella.facility = "core";
  umbrella.default_set.identifier = "default";
  for (auto facility : kCoreDefaults) umbrella.default_set.permissions.push_back(fmt::format("{}:default", facility));
  list.manifests.push_back(std::move(umbrella));

  // Created after the last push_back, since a growing vector would move the manifests and leave
  // the pointers taken below dangling.
  Resolver resolver{{}, {}, &list};
  for (std::size_t i = 0; i < std::size(kFacilities); ++i) {
    // Manifests were pushed in the order of kFacilities, so one index serves both; the umbrella
    // after them has no FacilitySpec and is entered separately.
    const PermissionManifest& manifest = list.manifests[i];
    resolver.sets[fmt::format("{}:default", manifest.facility)] = &manifest.default_set;
    for (const auto& permission : manifest.permissions)
      resolver.permissions[permission.identifier] = {&kFacilities[i], &permission};
  }
  resolver.sets["core:default"] = &list.manifests.back().default_set;
  for (auto identifier : kMainCapability) resolver.grant(identifier);
  return list;
}

// Matches the whole text, with the star as the sole wildcard. On a mismatch it goes back to the
// latest star and lets it take one character more: for "a*c" and "abcc" the star first takes
// nothing, then "b", then "bc", and the match succeeds.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      // Remembers where the star's run began; earlier stars need no second try once a later one
      // has been reached.
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, so it matches if nothing but stars was left: "tel:*" accepts "tel:"
  // alone.
  return p == pattern.size();
}

namespace {

// A Local grant needs a local window, while a Remote grant accepts local and remote windows alike.
bool grant_matches(const Grant& grant, const shell::CallingWindow& window) {
  if (!glob_match(grant.window_pattern, window.label)) return false;
  return grant.context == ExecutionContext::Remote || window.local;
}

// An operation with no entry matches nothing, which means not denied in one table and not allowed
// in the other.
bool any_grant_matches(const std::map<std::string, std::vector<Grant>, std::less<>>& table, std::string_view op,
                       const shell::CallingWindow& window) {
  auto it = table.find(op);
  if (it == table.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const Grant& g) { return grant_matches(g, window); });
}

}  // namespace

// Has three outcomes: false when the list does not know the operation, an error when it is known
// but refused, and true when it may run. Callers must keep false apart from the error.
Result<bool> access_check(const AccessList& list, std::string_view command, const shell::CallingWindow& window,
                          const Json& args) {
  std::string_view operation = command;
  // Six is the length of "shell:", so "shell:window|show" is looked up as "window|show". The error
  // text below still quotes the command as it was sent.
  if (operation.starts_with("shell:")) operation.remove_prefix(6);
  if (!list.knows(operation)) return false;
  // One matching denial outweighs any number of allowances, and a known operation without a
  // matching grant is refused.
  if (any_grant_matches(list.denied, operation, window) || !any_grant_matches(list.allowed, operation, window))
    return Errf("Command {} not allowed by ACL", command);
  // A grant for the operation is not enough here; the url must also fit the scope. "mailto:a" fits
  // "mailto:*", while "file:x" fits no pattern and is refused.
  if (operation == kOpenUrl) {
    std::string url = json_string(args, "url").value_or("");
    auto matches = [&](const std::string& pattern) { return glob_match(pattern, url); };
    bool allowed = std::any_of(list.global_scope_allow.begin(), list.global_scope_allow.end(), matches) &&
                   std::none_of(list.global_scope_deny.begin(), list.global_scope_deny.end(), matches);
    if (!allowed) return Errf("Not allowed to open url {}", url);
  }
  return true;
}

}  // namespace qm::context
