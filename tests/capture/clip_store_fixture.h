#pragma once
// A data folder of its own for each test (through LOCALAPPDATA), a log
// pipeline that keeps what the clip store reports, and a child process that
// holds a lock on a database file for as long as a test needs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "capture/store/capture_settings.h"
#include "capture/store/clip_store.h"
#include "fixtures/log_capture.h"
#include "support/scoped_env.h"
#include "util/json.h"

namespace qm::capture::testing {

namespace fs = std::filesystem;

using qm::testing::LoggedEvent;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Inserts one clip row with exactly these columns (values as JSON: text,
// integer, real or null) and returns its id.
inline std::int64_t clip_row_seed(ClipStore& store, const Json& columns) {
  std::string names, marks;
  store::Params params;
  for (const auto& [name, value] : columns.items()) {
    names += (names.empty() ? "" : ", ") + name;
    marks += fmt::format("{}?{}", marks.empty() ? "" : ", ", params.size() + 1);
    if (value.is_null()) params.emplace_back(nullptr);
    else if (value.is_string()) params.emplace_back(value.get<std::string>());
    else if (value.is_number_integer()) params.emplace_back(value.get<std::int64_t>());
    else params.emplace_back(value.get<double>());
  }
  return store.with_connection([&](store::Connection& db) {
    EXPECT_TRUE(db.exec(fmt::format("INSERT INTO clips ({}) VALUES ({})", names, marks), params,
                        store::Prepare::Fresh));
    return db.last_insert_rowid();
  });
}

class ClipStoreTest : public ::testing::Test {
 protected:
  fs::path data_dir() const { return root_ / "quillmarsh-companion"; }
  fs::path clips_dir() const { return data_dir() / "clips"; }
  fs::path db_path() const { return clips_dir() / "clips.db"; }

  std::vector<std::string> messages() const { return log_.messages(); }
  std::vector<LoggedEvent> events() const { return log_.events(); }

  qm::test::TempDir dir_;
  fs::path root_ = dir_.path();
  qm::test::ScopedEnv local_{"LOCALAPPDATA", root_.string()};
  qm::testing::LogCapture log_;
};

// A store opened on a fresh data folder, with a capture folder of its own so
// clip files land inside the test's folder.
class OpenClipStoreTest : public ClipStoreTest {
 protected:
  OpenClipStoreTest() { EXPECT_TRUE(capture_setting_put(*store_, kCaptureDirKey, capture_dir().string())); }

  fs::path capture_dir() const { return root_ / "captures"; }

  std::shared_ptr<ClipStore> store_ = clip_store_open();
};

// Another process that takes a lock with `take` (true when it holds it) and
// keeps it until the holder ends. SQLite's locks are per process, so only a
// second process can make our connections meet a held lock.
class LockHolder {
 public:
  explicit LockHolder(const std::function<bool()>& take) {
    int ready[2], done[2];
    if (pipe(ready) != 0 || pipe(done) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      char byte = take() ? 'y' : 'n';
      (void)!write(ready[1], &byte, 1);
      (void)!read(done[0], &byte, 1);
      _exit(0);
    }
    release_ = done[1];
    close(done[0]);
    close(ready[1]);
    char byte = 0;
    holding_ = child_ > 0 && read(ready[0], &byte, 1) == 1 && byte == 'y';
    close(ready[0]);
  }
  LockHolder(const LockHolder&) = delete;
  ~LockHolder() { release(); }
  bool holding() const { return holding_; }
  // Lets go of the lock now (the child ends).
  void release() {
    if (release_ >= 0) {
      char byte = 'x';
      (void)!write(release_, &byte, 1);
      close(release_);
      release_ = -1;
    }
    if (child_ > 0) waitpid(child_, nullptr, 0);
    child_ = -1;
  }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool holding_ = false;
};

}  // namespace qm::capture::testing
