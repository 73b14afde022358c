/*
 * Checks which folders app_data_dir and app_config_dir name for given environment variables. Each
 * test sets its variables through ScopedEnv, whose destructor puts the earlier state back, so one
 * test's values do not reach the next. The data folder comes from a non-empty LOCALAPPDATA, then
 * an absolute XDG_DATA_HOME, then HOME.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/data_dir.h"

namespace qm::platform {
namespace {

class ScopedEnv {
 public:
  // The old value is copied into a string before setenv or unsetenv runs, since either may
  // invalidate the pointer getenv returned. A nullopt removes the variable, while an empty string
  // leaves it set but empty.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  // Stays nullopt when the variable was not set, so the destructor removes it again instead of
  // leaving it empty.
  std::optional<std::string> old_;
};

struct Case {
  const char* description;
  std::optional<std::string> local_app_data;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  std::string expected;  // "<exe>" stands for the executable's folder
};

TEST(AppDataDir, FollowsTheParentChain) {
  std::string exe_dir = executable_path().parent_path().string();
  const Case cases[] = {
      {"LOCALAPPDATA set", "/data/local", "/x", "/home/u", "/data/local/quillmarsh-companion"},
      {"LOCALAPPDATA with a trailing separator", "/data/local/", "/x", "/home/u", "/data/local/quillmarsh-companion"},
      {"LOCALAPPDATA only blanks is used unchanged", "  ", "/x", "/home/u", "  /quillmarsh-companion"},
      {"LOCALAPPDATA empty falls to XDG_DATA_HOME", "", "/xdg/data", "/home/u", "/xdg/data/quillmarsh-companion"},
      {"LOCALAPPDATA unset falls to XDG_DATA_HOME", std::nullopt, "/xdg/data", "/home/u", "/xdg/data/quillmarsh-companion"},
      {"relative XDG_DATA_HOME is ignored", std::nullopt, "rel", "/home/u", "/home/u/.local/share/quillmarsh-companion"},
      {"no XDG_DATA_HOME uses HOME", std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/quillmarsh-companion"},
  };
  for (const Case& c : cases) {
    // These live for one pass of the loop, so each case starts from the surrounding environment.
    ScopedEnv local("LOCALAPPDATA", c.local_app_data);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
    ScopedEnv home("HOME", c.home);
    std::string expected = c.expected;
    if (auto at = expected.find("<exe>"); at != std::string::npos) expected.replace(at, 5, exe_dir);
    EXPECT_EQ(app_data_dir().string(), expected) << c.description;
    EXPECT_EQ(app_data_dir(), app_data_dir()) << c.description;
  }
}

TEST(AppDataDir, NeverCreatesTheFolder) {
  ScopedEnv local("LOCALAPPDATA", std::string("/tmp/qm-data-dir-test-never-created"));
  // Asking for the path must not create it, nor its parent, which the next line looks for.
  EXPECT_FALSE(std::filesystem::exists(app_data_dir()));
  EXPECT_FALSE(std::filesystem::exists("/tmp/qm-data-dir-test-never-created"));
}

TEST(AppConfigDir, IsKeyedByTheIdentifier) {
  ScopedEnv config("XDG_CONFIG_HOME", std::string("/cfg"));
  EXPECT_EQ(app_config_dir().string(), "/cfg/com.quillmarsh.rarivuzaz");
}

}  // namespace
}  // namespace qm::platform
