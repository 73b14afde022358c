#pragma once
// Which of the shell's own operations the page may call. The program's
// commands are not in this list and never refused by it; the shell's
// operations run only for the window "main" showing content we serve
// ourselves, and only those its grants name.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell_interface/invocation.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::context {

struct Permission {
  std::string identifier;            // "core:window:allow-minimize"
  std::optional<std::string> operation;  // "minimize"; none for a scope permission
  bool allow = true;
  std::vector<std::string> scope_allow;
};

struct PermissionSet {
  std::string identifier;  // "default"
  std::string description;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::string facility;  // "core:window", "opener", "core" for the umbrella
  PermissionSet default_set;
  std::vector<Permission> permissions;
};

enum class ExecutionContext { Local, Remote };

struct Grant {
  std::string window_pattern;
  std::optional<std::string> webview_pattern;
  ExecutionContext context = ExecutionContext::Local;
  std::optional<std::uint32_t> scope_id;
  bool operator==(const Grant&) const = default;
};

struct AccessList {
  std::vector<PermissionManifest> manifests;
  // "window|minimize" -> its grants
  std::map<std::string, std::vector<Grant>, std::less<>> allowed;
  std::map<std::string, std::vector<Grant>, std::less<>> denied;
  std::map<std::uint32_t, std::vector<std::string>> scopes;
  std::vector<std::string> global_scope_allow;
  std::vector<std::string> global_scope_deny;
  // The program's own commands have no list of their own.
  bool app_commands_gated = false;

  // Every operation some manifest knows, "window|minimize".
  std::set<std::string, std::less<>> operations;

  std::size_t grant_count() const;
  bool knows(std::string_view operation) const { return operations.contains(operation); }
};

// The list resolved from the facilities' manifests and the main window's
// capability.
AccessList access_list_build();

// Whether a call of `operation` ("window|minimize") may run: true to run it,
// false when no facility has such an operation, or the refusal text
// ("Command <name> not allowed by ACL", "Not allowed to open url <url>").
Result<bool> access_check(const AccessList& list, std::string_view command, const shell::CallingWindow& window,
                          const Json& args);

// '*' matches any run of characters, everything else itself.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace qm::context
