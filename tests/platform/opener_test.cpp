/*
 * Checks that a url or path reaches the desktop's opener as a single argument, and that failures
 * come back through a callback instead of a return value. The fixture's fake opener records the
 * arguments of each start, while report() collects failure texts under a mutex. Outcomes of a
 * started opener are awaited with eventually; input refused beforehand is expected in the reports
 * as soon as the call returns.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "fixtures/eventually.h"
#include "fixtures/fake_opener.h"
#include "platform/opener.h"
#include "support/scoped_env.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;
using qm::testing::eventually;

class OpenerTest : public ::testing::Test {
 protected:
  std::vector<std::vector<std::string>> calls() const { return opener_.calls(); }

  // The callback holds the fixture's address, so the fixture must outlive every call made to it.
  OpenFailure report() {
    return [this](std::string why) {
      std::lock_guard lock(mutex_);
      reports_.push_back(std::move(why));
    };
  }
  // Hands out a copy made under the lock, so a test can walk it while a late report is being
  // added.
  std::vector<std::string> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

  test::TempDir dir_;
  fs::path root_ = dir_.path();
  // Built from root_, which is built from dir_: the order of these members matters.
  qm::testing::FakeOpener opener_{root_};
  std::mutex mutex_;
  std::vector<std::string> reports_;
};

TEST_F(OpenerTest, TheTextIsOneArgumentAndNeverACommand) {
  fs::path marker = root_ / "shell-ran";
  // If a shell read this text, the $(touch ...) part would create the marker file; the quotes,
  // backticks and semicolon must arrive unchanged too.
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
  // The length 3 is given because a string made from the bare literal would end at the NUL and
  // hold only "a".
  open_url_in_browser(std::string("a\0b", 3), report());
  EXPECT_EQ(reports().back(), "opener: failed to open url: the text contains a NUL character");
  open_path_in_shell(std::string("a\0b", 3), report());
  EXPECT_EQ(reports().back(), "opener: failed to open path: the path contains a NUL character");
  // Failure texts must not repeat the url, which may carry private parts.
  for (const auto& text : reports()) EXPECT_EQ(text.find("secret-token"), std::string::npos) << text;

  // The plain helper reports the opener's own words.
  std::size_t before = reports().size();
  open_or_report("nohandler://x", report());
  ASSERT_TRUE(eventually([&] { return reports().size() == before + 1; }));
  EXPECT_EQ(reports().back(), "xdg-open exited with status 3");
}

}  // namespace
}  // namespace qm::platform
