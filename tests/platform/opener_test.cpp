#include "platform/opener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/scoped_env.h"

namespace qm::platform {
namespace {
using namespace std::chrono_literals;
using test::ScopedEnv;
using test::TempDir;

// A stand-in xdg-open on PATH that writes each argument on a line of its own.
class FakeOpener {
 public:
  FakeOpener() : path_("PATH", (dir_.path().string() + ":" + std::getenv("PATH"))) {
    std::ofstream script(dir_ / "xdg-open");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << (dir_ / "args.tmp").string()
           << " && mv " << (dir_ / "args.tmp").string() << " " << (dir_ / "args").string() << "\n";
    script.close();
    std::filesystem::permissions(dir_ / "xdg-open", std::filesystem::perms::owner_all);
  }
  // The arguments of the one call, once it has happened.
  std::string args() const {
    for (int i = 0; i < 400 && !std::filesystem::exists(dir_ / "args"); ++i) std::this_thread::sleep_for(5ms);
    std::ifstream in(dir_ / "args");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  ScopedEnv path_;
};

TEST(Opener, UrlSchemeIsReadLikeAUrlParser) {
  EXPECT_EQ(url_scheme("HTTPS://example.com"), "https");
  EXPECT_EQ(url_scheme("mailto:a@b"), "mailto");
  EXPECT_EQ(url_scheme("/etc/passwd"), std::nullopt);
  EXPECT_EQ(url_scheme("1http://x"), std::nullopt);
  EXPECT_EQ(url_scheme(""), std::nullopt);
}

TEST(Opener, OnlyHttpAndHttpsAreOpened) {
  FakeOpener opener;
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "/usr/bin/xterm",
                          "--help", "quillmarsh-desktop://x", ""}) {
    auto result = open_url(url);
    ASSERT_FALSE(result) << url;
    EXPECT_EQ(result.error(), "only http and https addresses are opened");
  }
  EXPECT_FALSE(std::filesystem::exists(opener.dir() / "args"));
}

TEST(Opener, TheUrlIsOneArgumentAndNoShellSeesIt) {
  FakeOpener opener;
  std::string url = "https://example.com/a b?x=$(touch pwned)&y=`id`;z";
  ASSERT_TRUE(open_url(url));
  EXPECT_EQ(opener.args(), url + "\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(Opener, PathsAreMadeAbsolute) {
  FakeOpener opener;
  ASSERT_TRUE(open_path("-relative name"));
  EXPECT_EQ(opener.args(), (std::filesystem::current_path() / "-relative name").string() + "\n");
}

}  // namespace
}  // namespace qm::platform
