/*
 * Exercises how the program ties itself into a Linux desktop: Exec lines, the autostart entry, the
 * URL scheme handler, and starting other programs. The autostart and handler tests point the XDG
 * variables at a temporary folder before the first call, so the files land there and can be read
 * back as text. They then change those files from outside, as other programs would, and check that
 * the next call goes by the contents it finds.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/autostart.h"
#include "platform/desktop_entry.h"
#include "platform/spawn.h"
#include "platform/url_scheme.h"
#include "support/scoped_env.h"

namespace qm::platform {
namespace {
using namespace std::chrono_literals;
using test::ScopedEnv;
using test::TempDir;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Two layers of escaping add up here. One backslash in an argument becomes two by the quoting
// rule, and the entry file's own string escapes double these to four. A dollar sign gets one
// backslash from quoting, hence two in the file. A percent sign is doubled without needing quotes.
TEST(DesktopEntry, ExecLineQuotesWhatTheRulesRequire) {
  struct Case {
    std::vector<std::string> argv;
    std::string expected;
  } cases[] = {
      {{"/usr/bin/prog", "--hidden"}, "/usr/bin/prog --hidden"},
      {{"/opt/My App/prog"}, R"("/opt/My App/prog")"},
      {{"/opt/a$b`c\"d/prog"}, R"("/opt/a\\$b\\`c\\"d/prog")"},
      {{"/opt/back\\slash"}, R"("/opt/back\\\\slash")"},
      {{"/opt/100%/prog"}, "/opt/100%%/prog"},
      {{"/usr/bin/prog", ""}, R"(/usr/bin/prog "")"},
  };
  for (const auto& c : cases) {
    auto line = desktop_exec_line(c.argv);
    ASSERT_TRUE(line) << line.error();
    EXPECT_EQ(*line, c.expected) << c.argv.front();
  }
  // Field codes are passed apart from the arguments, so the percent sign of %u is not doubled as
  // the one in /opt/100%/prog is.
  auto with_code = desktop_exec_line({"/usr/bin/prog"}, {"%u"});
  EXPECT_EQ(*with_code, "/usr/bin/prog %u");
  // A line break would end the Exec key in the middle of its value, so it is an error.
  EXPECT_FALSE(desktop_exec_line({"/usr/bin/pro\ng"}));
}

TEST(Autostart, EnableWritesTheEntryAndDisableRemovesIt) {
  TempDir home;
  ScopedEnv config("XDG_CONFIG_HOME", (home / "config").string());
  std::filesystem::path entry = autostart_entry_path();
  EXPECT_EQ(entry, home / "config/autostart/com.quillmarsh.rarivuzaz.desktop");

  // A missing entry is a plain false, not an error; dereferencing the result relies on that.
  EXPECT_FALSE(*autostart_is_enabled());
  ASSERT_TRUE(autostart_enable("/opt/Quill Marsh/quillmarsh-rarivuzaz", {"--hidden"}));
  EXPECT_TRUE(*autostart_is_enabled());
  std::string text = read_file(entry);
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
  // The line breaks in the pattern pin the key to a whole line. Only the path has a space, so only
  // it is quoted.
  EXPECT_NE(text.find("\nExec=\"/opt/Quill Marsh/quillmarsh-rarivuzaz\" --hidden\n"), std::string::npos) << text;

  // A desktop's settings tool switches an entry off by rewriting it.
  std::ofstream(entry, std::ios::app) << "Hidden=true\n";
  // The file still exists, so the answer has to come from its contents and not from its presence.
  EXPECT_FALSE(*autostart_is_enabled());

  ASSERT_TRUE(autostart_disable());
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(*autostart_is_enabled());
  EXPECT_TRUE(autostart_disable());  // nothing to remove is fine
}

TEST(UrlScheme, RegistersTheHandlerWithXdgMime) {
  TempDir home;
  // The handler entry goes below XDG_DATA_HOME and the default below XDG_CONFIG_HOME; all three
  // variables point into the temporary folder to keep the user's own settings out of it.
  ScopedEnv h("HOME", home.path().string());
  ScopedEnv config("XDG_CONFIG_HOME", (home / "config").string());
  ScopedEnv data("XDG_DATA_HOME", (home / "data").string());
  auto registered = url_scheme_register("quillmarsh-desktop", "/opt/quill/prog");
  ASSERT_TRUE(registered) << registered.error();
  std::filesystem::path entry = home / "data/applications/com.quillmarsh.rarivuzaz-quillmarsh-desktop.desktop";
  std::string text = read_file(entry);
  EXPECT_NE(text.find("\nExec=/opt/quill/prog %u\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nMimeType=x-scheme-handler/quillmarsh-desktop;\n"), std::string::npos) << text;
  std::string mimeapps = read_file(home / "config/mimeapps.list");
  EXPECT_NE(mimeapps.find("x-scheme-handler/quillmarsh-desktop=com.quillmarsh.rarivuzaz-quillmarsh-desktop.desktop"),
            std::string::npos)
      << mimeapps;

  // Registered already: the next start leaves both files as they are.
  auto before = std::filesystem::last_write_time(home / "config/mimeapps.list");
  // Set back by an hour, so that any rewrite by the second call shows, however coarse the file
  // system's clock is.
  std::filesystem::last_write_time(home / "config/mimeapps.list", before - std::chrono::hours(1));
  ASSERT_TRUE(url_scheme_register("quillmarsh-desktop", "/opt/quill/prog"));
  EXPECT_EQ(std::filesystem::last_write_time(home / "config/mimeapps.list"), before - std::chrono::hours(1));
  // Another program took the scheme: it is claimed back.
  std::ofstream(home / "config/mimeapps.list") << "[Default Applications]\nx-scheme-handler/quillmarsh-desktop=other.desktop\n";
  // The handler's entry file is still in place, so the call has to look at the default in
  // mimeapps.list as well to notice the change.
  ASSERT_TRUE(url_scheme_register("quillmarsh-desktop", "/opt/quill/prog"));
  EXPECT_NE(read_file(home / "config/mimeapps.list").find("=com.quillmarsh.rarivuzaz-quillmarsh-desktop.desktop"),
            std::string::npos);

  EXPECT_FALSE(url_scheme_register("Bad Scheme", "/opt/quill/prog"));
}

TEST(UrlScheme, IsReadLikeAUrlParser) {
  EXPECT_EQ(url_scheme("HTTPS://example.com"), "https");
  EXPECT_EQ(url_scheme("mailto:a@b"), "mailto");
  EXPECT_EQ(url_scheme("/etc/passwd"), std::nullopt);
  EXPECT_EQ(url_scheme("1http://x"), std::nullopt);
  EXPECT_EQ(url_scheme(""), std::nullopt);
  // Only the scheme decides, in either case: https:x passes without slashes, while httpx fails
  // because the whole scheme must match.
  for (const char* url : {"http://a", "HTTPS://b/c?d", "https:x"}) EXPECT_TRUE(is_web_url(url)) << url;
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "/usr/bin/xterm", "--help",
                          "quillmarsh-desktop://x", "", "httpx://y"})
    EXPECT_FALSE(is_web_url(url)) << url;
}

TEST(Spawn, WaitsForTheExitStatusAndBoundsTheWait) {
  // A non-zero exit status is still a value. Running past the limit and a program that cannot be
  // started are errors.
  EXPECT_EQ(*spawn_and_wait({"sh", "-c", "exit 3"}, 5s), 3);
  auto slow = spawn_and_wait({"sleep", "5"}, 100ms);
  ASSERT_FALSE(slow);
  EXPECT_NE(slow.error().find("did not finish"), std::string::npos);
  EXPECT_FALSE(spawn_and_wait({"/nonexistent/program"}, 1s));
}

}  // namespace
}  // namespace qm::platform
