#pragma once
// A data folder of its own for each test (through LOCALAPPDATA) and a log
// pipeline that keeps what the store reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/log_capture.h"
#include "store/app_store.h"

namespace qm::store::testing {

namespace fs = std::filesystem;

using qm::testing::LoggedEvent;

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() {
    std::string pattern = (fs::temp_directory_path() / "qm-store-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    if (const char* old = std::getenv("LOCALAPPDATA")) old_local_ = old;
    setenv("LOCALAPPDATA", root_.c_str(), 1);
  }
  ~StoreTest() override {
    if (old_local_) setenv("LOCALAPPDATA", old_local_->c_str(), 1);
    else unsetenv("LOCALAPPDATA");
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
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

  fs::path root_;
  std::optional<std::string> old_local_;
  qm::testing::LogCapture log_;
};

}  // namespace qm::store::testing
