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

#include "diag/log.h"
#include "store/app_store.h"

namespace qm::store::testing {

namespace fs = std::filesystem;

struct LoggedEvent {
  log::Level level;
  std::string target;
  std::string message;
  std::vector<log::Field> fields;

  std::optional<std::string> field(std::string_view name) const {
    for (const auto& f : fields)
      if (f.name == name) return f.value;
    return std::nullopt;
  }
};

class CapturingLayer final : public log::Layer {
 public:
  explicit CapturingLayer(std::shared_ptr<std::vector<LoggedEvent>> out) : out_(std::move(out)) {}
  log::Level max_level() const override { return log::Level::Trace; }
  void on_event(const log::Record& r) override {
    std::lock_guard lock(mutex_);
    out_->push_back({r.level, std::string(r.target), r.message, r.fields});
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<std::vector<LoggedEvent>> out_;
};

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() {
    std::string pattern = (fs::temp_directory_path() / "qm-store-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    if (const char* old = std::getenv("LOCALAPPDATA")) old_local_ = old;
    setenv("LOCALAPPDATA", root_.c_str(), 1);
    std::vector<std::unique_ptr<log::Layer>> layers;
    layers.push_back(std::make_unique<CapturingLayer>(events_));
    log::install_layers(std::move(layers));
  }
  ~StoreTest() override {
    log::install_layers({});
    if (old_local_) setenv("LOCALAPPDATA", old_local_->c_str(), 1);
    else unsetenv("LOCALAPPDATA");
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }

  fs::path data_dir() const { return root_ / "quillmarsh-companion"; }
  fs::path db_path() const { return data_dir() / "app.db"; }

  std::shared_ptr<AppStore> open() { return app_store_open(); }

  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& e : *events_) out.push_back(e.message);
    return out;
  }

  static void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  fs::path root_;
  std::optional<std::string> old_local_;
  std::shared_ptr<std::vector<LoggedEvent>> events_ = std::make_shared<std::vector<LoggedEvent>>();
};

}  // namespace qm::store::testing
