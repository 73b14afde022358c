#pragma once
// A data folder of its own for each test (through LOCALAPPDATA) and a log
// pipeline that keeps what the store reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/log_capture.h"
#include "store/app_store.h"
#include "support/scoped_env.h"

namespace qm::store::testing {

namespace fs = std::filesystem;

using qm::testing::LoggedEvent;

class StoreTest : public ::testing::Test {
 protected:
  ~StoreTest() override {
    // A test may have taken the folder's rights away; give them back so it
    // can be removed.
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  }

  fs::path data_dir() const { return root_ / "quillmarsh-companion"; }
  fs::path db_path() const { return data_dir() / "app.db"; }

  std::shared_ptr<AppStore> open() { return app_store_open(); }

  std::vector<std::string> messages() const { return log_.messages(); }
  std::vector<LoggedEvent> events() const { return log_.events(); }

  static void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  qm::test::TempDir dir_;
  fs::path root_ = dir_.path();
  qm::test::ScopedEnv local_{"LOCALAPPDATA", root_.string()};
  qm::testing::LogCapture log_;
};

}  // namespace qm::store::testing
