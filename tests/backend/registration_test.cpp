/*
 * Follows the install token through three places: the credential store entry, its mirror in the
 * settings table, and the value held in the process that install_token_current returns. Loading
 * asks the credential store first and then the mirror, while registration fills all three from the
 * backend's reply. The tests share one BackendWorld, so the fixture empties these places before
 * and after each test.
 */
#include "backend/auth/keychain.h"
#include "backend/config.h"
#include "backend/install_token.h"
#include "backend/registration.h"
#include "backend/request.h"
#include "fixtures/backend_world.h"
#include "fixtures/log_capture.h"

namespace qm::backend::testing {
namespace {

namespace fs = std::filesystem;
using qm::testing::BackendWorld;

class InstallTokenTest : public ::testing::Test {
 protected:
  InstallTokenTest() : w(BackendWorld::get(BackendWorld::Keyring::Session)) {
    w.backend.clear();
    reset();
  }
  ~InstallTokenTest() override { reset(); }

  // The results of the removals are discarded, so a place that is already empty does not fail the
  // reset.
  void reset() {
    install_token_replace(std::nullopt);
    (void)install_token_entry().remove();
    (void)w.store->exec("DELETE FROM settings WHERE key IN ('rarivuzaz_install_token', 'rarivuzaz_install_id')");
    (void)app_token_forget();
  }
  void set_mirror(const char* value) { ASSERT_TRUE(store::settings_set(*w.store, "rarivuzaz_install_token", value)); }
  std::optional<std::string> mirror() { return store::settings_get(*w.store, "rarivuzaz_install_token"); }
  std::optional<std::string> keychain() { return install_token_entry().get().value(); }

  BackendWorld& w;
  qm::testing::LogCapture log;
};

TEST_F(InstallTokenTest, LoadPrefersTheCredentialStore) {
  ASSERT_TRUE(install_token_entry().set("A"));
  EXPECT_EQ(install_token_load(), "A");
  EXPECT_EQ(mirror(), "A");  // an empty mirror is filled

  set_mirror("B");
  EXPECT_EQ(install_token_load(), "A");
  EXPECT_EQ(mirror(), "B");  // a different mirror is left alone

  // An empty entry counts as no token, so loading falls through to the mirror's "B" even though
  // the entry still exists.
  ASSERT_TRUE(install_token_entry().set(""));
  EXPECT_EQ(install_token_load(), "B");
  EXPECT_EQ(keychain(), "");  // the store is not rewritten from the mirror

  ASSERT_TRUE(install_token_entry().remove());
  set_mirror("");
  EXPECT_EQ(install_token_load(), std::nullopt);
}

TEST_F(InstallTokenTest, MirrorWithoutASettingsTable) {
  // The store opened by the world stays on its own folder; only the mirror functions, which take
  // no store, follow the variable to this new one. The read must accept that nothing is there, and
  // the write must create what it needs before "C" can be read back.
  fs::path elsewhere = w.root / "other-data";
  setenv("LOCALAPPDATA", elsewhere.c_str(), 1);
  fs::create_directories(elsewhere / "quillmarsh-companion");
  EXPECT_EQ(install_token_mirror_read(), std::nullopt);
  EXPECT_TRUE(install_token_mirror_write("C"));
  EXPECT_EQ(install_token_mirror_read(), "C");
  // The variable belongs to the whole process, so later tests need it back. The checks above are
  // EXPECTs, so a failed one still reaches this line.
  setenv("LOCALAPPDATA", w.root.c_str(), 1);
}

TEST_F(InstallTokenTest, RegistrationStoresTheTokenInBothPlaces) {
  w.backend.reply("/api/rarivuzaz/register", 200, R"({"installToken":"IT-1","installId":"ID-1","extra":true})");
  // Runs on the calling thread despite its name, so the results can be checked without waiting.
  install_registration_thread(w.store);

  auto sent = w.backend.requests_to("/api/rarivuzaz/register");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].body, R"({"appVersion":"1.0.4","platform":"linux"})");
  EXPECT_EQ(sent[0].has("X-API-Key"), !backend_api_key().empty());
  EXPECT_FALSE(sent[0].has("Authorization"));

  EXPECT_EQ(mirror(), "IT-1");
  EXPECT_EQ(keychain(), "IT-1");
  EXPECT_EQ(install_token_current(), "IT-1");
  EXPECT_EQ(store::settings_get(*w.store, "rarivuzaz_install_id"), "ID-1");
  EXPECT_EQ(log.matching(log::Level::Info, "registered anonymous companion install").size(), 1u);

  w.backend.reply("/api/after", 200, "ok");
  // Registration also replaced the token held in the process, so the next authenticated request
  // carries it without a load in between.
  ASSERT_TRUE(backend_request("GET", "/after", std::nullopt, true));
  EXPECT_EQ(w.backend.requests_to("/api/after").back().header("Authorization"), "Bearer IT-1");
}

TEST_F(InstallTokenTest, RegistrationRepliesWithoutAUsableToken) {
  struct Case {
    int status;
    const char* body;
    const char* warning;
  };
  const Case cases[] = {
      {500, "down", "rarivuzaz register failed (retries next launch): HTTP 500: down"},
      {200, R"({"installToken":42})", "rarivuzaz register: unexpected response body"},
      {200, "[]", "rarivuzaz register: unexpected response body"},
  };
  for (const auto& c : cases) {
    w.backend.reply("/api/rarivuzaz/register", c.status, c.body);
    install_registration_thread(w.store);
    EXPECT_EQ(log.matching(log::Level::Warn, c.warning).size(), 1u) << c.body;
    EXPECT_EQ(install_token_current(), std::nullopt);
    EXPECT_EQ(mirror(), std::nullopt);
    // The last two cases expect the same warning; without this the third would count two matches.
    log.clear();
  }

  // A numeric install id is skipped; the token still counts.
  w.backend.reply("/api/rarivuzaz/register", 200, R"({"installToken":"","installId":7})");
  install_registration_thread(w.store);
  EXPECT_EQ(install_token_current(), "");
  EXPECT_EQ(store::settings_get(*w.store, "rarivuzaz_install_id"), std::nullopt);
  EXPECT_EQ(install_token_load(), std::nullopt);  // an empty token counts as none at the next start
}

}  // namespace
}  // namespace qm::backend::testing
