#pragma once
// The one temporary folder of the tests: made fresh under the system's
// temporary folder, removed with all it holds when the object goes.
//
//   qm::test::TempDir dir;                       // /tmp/qm-test.XXXXXX
//   qm::test::TempDir data("qm-world");          // named for a person looking in /tmp
//   auto made = qm::test::TempDir::make("qm-fake-game");  // for code that reports errors
//
// A folder that cannot be made ends the test program with the reason (the
// constructor): no test means anything without it. Moving hands the folder
// on; the object moved from removes nothing.
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace qm::test {

class TempDir {
 public:
  TempDir() : TempDir("qm-test") {}
  explicit TempDir(std::string_view prefix) {
    auto made = make(prefix);
    if (!made) {
      std::fprintf(stderr, "%s\n", made.error().c_str());
      std::abort();
    }
    *this = std::move(*made);
  }
  static std::expected<TempDir, std::string> make(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
      return std::unexpected("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
    return TempDir(Made{}, std::filesystem::path(pattern));
  }

  TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempDir& operator=(TempDir&& other) noexcept {
    if (this != &other) {
      remove();
      path_ = std::exchange(other.path_, {});
    }
    return *this;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() { remove(); }

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  struct Made {};
  TempDir(Made, std::filesystem::path made) : path_(std::move(made)) {}
  void remove() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

  std::filesystem::path path_;
};

}  // namespace qm::test
