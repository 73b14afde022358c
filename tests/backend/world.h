#pragma once
// The outside world of the backend tests, shared by the whole binary (the
// base URL is read once per process): a loopback fake backend, a data folder
// with a real app.db, and a fake xdg-open on PATH that records its argument
// vector instead of starting a browser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/fake_http_server.h"
#include "fixtures/fake_opener.h"
#include "store/app_store.h"
#include "support/test_host.h"

namespace qm::backend::testing {

namespace fs = std::filesystem;

class World {
 public:
  static World& get() {
    static World* world = new World();
    return *world;
  }

  qm::testing::FakeHttpServer backend;
  fs::path root;
  std::shared_ptr<store::AppStore> store;
  shell::AppHandle app = qm::test::test_app_handle();
  std::optional<qm::testing::FakeOpener> opener;

  std::string base() const { return backend.origin() + "/api"; }
  // Each call of the fake xdg-open: its arguments, one vector per call.
  std::vector<std::vector<std::string>> opener_calls() const { return opener->calls(); }
  void clear_opener_log() const { opener->clear(); }

 private:
  World() {
    std::string pattern = (fs::temp_directory_path() / "qm-backend-XXXXXX").string();
    root = mkdtemp(pattern.data());
    setenv("LOCALAPPDATA", root.c_str(), 1);
    setenv("QUILLMARSH_API_BASE", (backend.origin() + "/api///").c_str(), 1);

    opener.emplace(root);

    store = store::app_store_open();
    app.manage(store);
  }
};

}  // namespace qm::backend::testing
