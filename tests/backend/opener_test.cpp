/*
 * Calls open_url_in_browser and open_path_in_shell against the fake xdg-open of the shared World
 * and checks the recorded arguments and the log. A successful launch is polled for with
 * eventually, since the call can return before the opener has run. The World outlives each test,
 * so the fixture clears the opener's call log beforehand and unsets the exit status variable
 * afterwards.
 */
#include <thread>

#include "backend/opener.h"
#include "fixtures/log_capture.h"
#include "fixtures/dispatch.h"
#include "world.h"

namespace qm::backend::testing {
namespace {

class OpenerTest : public ::testing::Test {
 protected:
  OpenerTest() : w(World::get()) { w.clear_opener_log(); }
  ~OpenerTest() override { unsetenv("QM_FAKE_OPENER_EXIT"); }

  World& w;
  qm::testing::LogCapture log;
};

TEST_F(OpenerTest, TheTextIsOneArgumentAndNeverACommand) {
  fs::path marker = w.root / "shell-ran";
  // A shell expanding this text would run touch and create the marker, so a missing marker and one
  // unsplit argument together show that no shell saw it.
  std::string url = "https://x.test/?a=1&b=$(touch " + marker.string() + ");echo `id` \"q\" 'r'";
  open_url_in_browser(w.app, url);
  ASSERT_TRUE(qm::testing::eventually([&] { return !w.opener_calls().empty(); }));
  EXPECT_EQ(w.opener_calls()[0], std::vector<std::string>{url});
  EXPECT_FALSE(fs::exists(marker));

  open_path_in_shell(w.app, w.root.string());
  ASSERT_TRUE(qm::testing::eventually([&] { return w.opener_calls().size() == 2; }));
  EXPECT_EQ(w.opener_calls()[1], std::vector<std::string>{w.root.string()});
  EXPECT_TRUE(log.events().empty());
}

TEST_F(OpenerTest, FailuresAreLoggedNotReturned) {
  setenv("QM_FAKE_OPENER_EXIT", "3", 1);
  open_url_in_browser(w.app, "nohandler://secret-token");
  ASSERT_TRUE(qm::testing::eventually([&] { return !log.matching(log::Level::Warn, "opener: failed to open url: ").empty(); }));
  EXPECT_EQ(log.matching(log::Level::Warn, "opener: failed to open url: ")[0],
            "opener: failed to open url: xdg-open exited with status 3");

  open_path_in_shell(w.app, (w.root / "does-not-exist").string());
  EXPECT_EQ(log.matching(log::Level::Warn, "opener: failed to open path: ").size(), 1u);
  // The explicit length of 3 keeps the NUL; from the literal alone the string would stop after
  // "a".
  open_url_in_browser(w.app, std::string("a\0b", 3));
  EXPECT_EQ(log.matching(log::Level::Warn, "NUL").size(), 1u);
  for (const auto& m : log.messages()) EXPECT_EQ(m.find("secret-token"), std::string::npos);
}

}  // namespace
}  // namespace qm::backend::testing
