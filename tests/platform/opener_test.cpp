#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/opener.h"
#include "support/scoped_env.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

// A stand-in xdg-open first on PATH: it records its argument vector (one
// write per call) and exits with $QM_FAKE_OPENER_EXIT.
class OpenerTest : public ::testing::Test {
 protected:
  OpenerTest() {
    fs::create_directories(root_ / "bin");
    std::ofstream(root_ / "bin" / "xdg-open") << "#!/bin/sh\n"
                                                 "record=\"$#\"\n"
                                                 "for a in \"$@\"; do record=\"$record\n$a\"; done\n"
                                                 "printf '%s\\n' \"$record\" >> \"$QM_FAKE_OPENER_LOG\"\n"
                                                 "exit \"${QM_FAKE_OPENER_EXIT:-0}\"\n";
    fs::permissions(root_ / "bin" / "xdg-open", fs::perms::owner_all);
    path_.emplace("PATH", (root_ / "bin").string() + ":" + std::getenv("PATH"));
    log_.emplace("QM_FAKE_OPENER_LOG", (root_ / "opener.log").string());
  }
  std::vector<std::vector<std::string>> calls() const {
    std::ifstream in(root_ / "opener.log");
    std::vector<std::vector<std::string>> out;
    std::string line;
    while (std::getline(in, line)) {
      std::size_t count = std::stoul(line);
      std::vector<std::string> args;
      for (std::size_t i = 0; i < count && std::getline(in, line); ++i) args.push_back(line);
      out.push_back(std::move(args));
    }
    return out;
  }

  OpenFailure report() {
    return [this](std::string why) {
      std::lock_guard lock(mutex_);
      reports_.push_back(std::move(why));
    };
  }
  std::vector<std::string> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

  template <typename Pred>
  static bool eventually(Pred pred) {
    for (int i = 0; i < 500 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pred();
  }

  test::TempDir dir_;
  fs::path root_ = dir_.path();
  std::optional<test::ScopedEnv> path_, log_;
  std::mutex mutex_;
  std::vector<std::string> reports_;
};

TEST_F(OpenerTest, TheTextIsOneArgumentAndNeverACommand) {
  fs::path marker = root_ / "shell-ran";
  std::string url = "https://x.test/?a=1&b=$(touch " + marker.string() + ");echo `id` \"q\" 'r'";
  open_url_in_browser(url, report());
  ASSERT_TRUE(eventually([&] { return !calls().empty(); }));
  EXPECT_EQ(calls()[0], std::vector<std::string>{url});
  EXPECT_FALSE(fs::exists(marker));

  open_path_in_shell(root_.string(), report());
  ASSERT_TRUE(eventually([&] { return calls().size() == 2; }));
  EXPECT_EQ(calls()[1], std::vector<std::string>{root_.string()});
  EXPECT_TRUE(reports().empty());
}

TEST_F(OpenerTest, FailuresAreReportedNotReturned) {
  test::ScopedEnv failing("QM_FAKE_OPENER_EXIT", std::string("3"));
  open_url_in_browser("nohandler://secret-token", report());
  ASSERT_TRUE(eventually([&] { return !reports().empty(); }));
  EXPECT_EQ(reports()[0], "opener: failed to open url: xdg-open exited with status 3");

  open_path_in_shell((root_ / "does-not-exist").string(), report());
  EXPECT_EQ(reports().back(), "opener: failed to open path: No such file or directory");
  open_url_in_browser(std::string("a\0b", 3), report());
  EXPECT_EQ(reports().back(), "opener: failed to open url: the text contains a NUL character");
  open_path_in_shell(std::string("a\0b", 3), report());
  EXPECT_EQ(reports().back(), "opener: failed to open path: the path contains a NUL character");
  for (const auto& text : reports()) EXPECT_EQ(text.find("secret-token"), std::string::npos) << text;

  // The plain helper reports the opener's own words.
  std::size_t before = reports().size();
  open_or_report("nohandler://x", report());
  ASSERT_TRUE(eventually([&] { return reports().size() == before + 1; }));
  EXPECT_EQ(reports().back(), "xdg-open exited with status 3");
}

}  // namespace
}  // namespace qm::platform
