#include <gtest/gtest.h>

#include <cstdlib>

#include "backend/auth/keychain.h"
#include "fixtures/log_capture.h"
#include "platform/credential_store.h"
#include "support/environment.h"

namespace qm::backend::testing {
namespace {

// Disabled in the binary's own run, which has a Secret Service: the test
// list starts it again in a session without one (backend_no_secret_service),
// where the tokens live in memory, with one warning.
TEST(NoSecretService, DISABLED_TokensLiveInMemoryForTheSession) {
  if (!std::getenv("QM_TEST_NO_SECRET_SERVICE")) QM_NEEDS("a session without a Secret Service") << "run it as backend_no_secret_service";
  qm::testing::LogCapture log;
  EXPECT_EQ(keychain_read_app_token().kind, StoredToken::Kind::Absent);
  ASSERT_TRUE(app_token_sign_in("in-memory"));
  EXPECT_EQ(keychain_read_app_token().value, "in-memory");
  ASSERT_TRUE(install_token_entry().set("install"));
  EXPECT_EQ(install_token_entry().get().value(), "install");
  EXPECT_EQ(install_token_entry().remove().value(), true);
  EXPECT_EQ(install_token_entry().get().value(), std::nullopt);
  auto warnings = log.matching(log::Level::Warn, "no Secret Service available");
  EXPECT_EQ(warnings.size(), 1u);
  for (const auto& m : log.messages()) EXPECT_EQ(m.find("in-memory"), std::string::npos);
}

}  // namespace
}  // namespace qm::backend::testing

namespace qm::backend::testing {
namespace {

// Under the desktop harness the entries go to the real keyring.
TEST(SecretService, EntriesReachTheDesktopKeyring) {
  if (std::getenv("QM_TEST_NO_SECRET_SERVICE")) QM_NEEDS("a Secret Service") << "QM_TEST_NO_SECRET_SERVICE is set";
  KeychainEntry entry("keyring-probe");
  ASSERT_TRUE(entry.set("probe-secret"));
  auto seen = platform::secret_lookup(kCredentialService, "keyring-probe");
  ASSERT_TRUE(seen) << seen.error().text;
  EXPECT_EQ(*seen, "probe-secret");
  EXPECT_EQ(entry.remove().value(), true);
  EXPECT_EQ(platform::secret_lookup(kCredentialService, "keyring-probe").value(), std::nullopt);
}

}  // namespace
}  // namespace qm::backend::testing
