#pragma once
// The outside world of the backend tests, shared by the whole binary (the
// base URL is read once per process): a loopback fake backend, a data folder
// with a real app.db, and a fake xdg-open on PATH that records its argument
// vector instead of starting a browser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/fake_http_server.h"
#include "support/test_host.h"
#include "store/app_store.h"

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

  std::string base() const { return backend.origin() + "/api"; }
  fs::path opener_log() const { return root / "opener.log"; }

  // Each call of the fake xdg-open: its arguments, one vector per call.
  std::vector<std::vector<std::string>> opener_calls() const {
    std::ifstream in(opener_log());
    std::vector<std::vector<std::string>> calls;
    std::string line;
    while (std::getline(in, line)) {
      std::size_t count = std::stoul(line);
      std::vector<std::string> args;
      for (std::size_t i = 0; i < count && std::getline(in, line); ++i) args.push_back(line);
      calls.push_back(std::move(args));
    }
    return calls;
  }
  void clear_opener_log() const { fs::remove(opener_log()); }

 private:
  World() {
    std::string pattern = (fs::temp_directory_path() / "qm-backend-XXXXXX").string();
    root = mkdtemp(pattern.data());
    setenv("LOCALAPPDATA", root.c_str(), 1);
    setenv("QUILLMARSH_API_BASE", (backend.origin() + "/api///").c_str(), 1);

    fs::create_directories(root / "bin");
    // One write per call, so a reader never sees a call half logged.
    std::ofstream(root / "bin" / "xdg-open") << "#!/bin/sh\n"
                                                "record=\"$#\"\n"
                                                "for a in \"$@\"; do record=\"$record\n$a\"; done\n"
                                                "printf '%s\\n' \"$record\" >> \"$QM_FAKE_OPENER_LOG\"\n"
                                                "exit \"${QM_FAKE_OPENER_EXIT:-0}\"\n";
    fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
    setenv("PATH", (root.string() + "/bin:" + std::getenv("PATH")).c_str(), 1);
    setenv("QM_FAKE_OPENER_LOG", opener_log().c_str(), 1);

    store = store::app_store_open();
    app.manage(store);
  }
};

}  // namespace qm::backend::testing
