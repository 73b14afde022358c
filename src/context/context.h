#pragma once
// Everything fixed at build time that the shell is built from: identity,
// version, the policies, the access list to the shell's own operations, the
// default window icon and the interface's embedded files. Built once, on a
// thread with a large stack; nothing of it is read from disk at run time.
#include <memory>
#include <string>
#include <vector>

#include "context/access_list.h"
#include "context/asset_store.h"
#include "context/semver.h"
#include "shell/shell.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::context {

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct DevServerUrl {
  std::string scheme;
  std::string host;
  int port = 0;
  std::string path;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string csp;
  std::string dev_csp;
  // The shell adds script hashes and nonces to the pages it serves.
  bool csp_modification = true;
  DevServerUrl dev_url;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  // The local-file protocol's path patterns.
  std::vector<std::string> asset_scope_allow;
  std::vector<std::string> asset_scope_deny;
  // One insertion-ordered object per facility: "deep-link", then "updater".
  Json facilities;
  std::vector<std::string> deep_link_schemes;
  PackageInfo package;
  shell::WindowIcon default_icon;
  std::shared_ptr<const AccessList> access_list;
  std::shared_ptr<const EmbeddedAssetStore> asset_store;

  // What the shell runs: the app scheme's answers and the gated operations.
  shell::AssetHandler assets;
  shell::ShellOperationHandler shell_operations;
};

// Takes the asset table and returns the whole context; reads nothing else.
Result<AppContext> generate_context(EmbeddedAssetStore assets);

// Entry of the context thread.
Result<AppContext> context_thread_main(EmbeddedAssetStore assets);

// The table this build linked in.
EmbeddedAssetStore embedded_asset_store();

}  // namespace qm::context
