// Which account the ingestion page works on, and how long things took.
#include <filesystem>
#include <fstream>

#include "ingest/account.h"
#include "ingest/elapsed_text.h"
#include "ingest_fixture.h"
#include "reader/attachment_stand_in.h"
#include "reader/roster/live_snapshot.h"
#include "store/settings.h"

namespace qm::ingest::testing {
namespace {

using namespace std::chrono_literals;

// Checks which account ingestion acts for and how durations are written. Steam id text is reduced
// to a 32-bit account, then the live player's account is weighed against the signed-in setting.
// The fixture plants a roster in reader_ and a setting in store_, and resolved() runs the resolver
// over both and returns its JSON text.
TEST(IngestLiveAccount, SteamIdTextsReduceToAccountsInRange) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> account;
  };
  const Case cases[] = {
      {"76561197960265729", 1u},           // a 64-bit Steam id loses its base
      {" +76561198000000000\t", 39734272u},
      {"123", 123u},
      {"0", std::nullopt},
      {"76561197960265728", std::nullopt},  // the base itself stays, and is above 32 bits
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"76561202255233024", std::nullopt},  // base + 2^32
      {"", std::nullopt},
      {"+", std::nullopt},
      {"12a", std::nullopt},
      {"-5", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ingest_live_account(c.text), c.account) << c.text;
}

class IngestAccountTest : public IngestTest {
 protected:
  void live_player(const std::string& steam_id) {
    auto snapshot = std::make_shared<reader::LiveSnapshot>();
    // Comes first and reduces to account 271, so a resolver that took the first player instead of
    // the local one would show up.
    snapshot->players.emplace_back().steam_id = "76561197960265999";  // another player
    // Taken after the last insertion, so the reference is not invalidated by growth.
    auto& local = snapshot->players.emplace_back();
    local.steam_id = steam_id;
    local.is_local = true;
    qm::test::kept_roster_set(reader_, snapshot);
  }
  void sign_in(const std::string& account) { ASSERT_TRUE(store::settings_set(*store_, "steam_account_id", account)); }
  std::string resolved() { return record::interface_text(ingest_resolve_account(store_.get(), reader_)); }

  reader::GameReader reader_;
};

TEST_F(IngestAccountTest, LiveAccountWinsAndMismatchNeedsAValidSignedInOne) {
  EXPECT_EQ(resolved(), R"({"accountId":"","source":"none","mismatch":false})");
  sign_in("77");
  EXPECT_EQ(resolved(), R"({"accountId":"77","source":"signed_in","mismatch":false})");
  // 76561197960265805 less the base 76561197960265728 is 77, the signed-in account, so the source
  // changes without a mismatch.
  live_player("76561197960265805");  // account 77
  EXPECT_EQ(resolved(), R"({"accountId":"77","source":"live","mismatch":false})");
  live_player("76561197960265806");
  EXPECT_EQ(resolved(), R"({"accountId":"78","source":"live","mismatch":true})");
  live_player("0");  // no live account: the signed-in one
  EXPECT_EQ(resolved(), R"({"accountId":"77","source":"signed_in","mismatch":false})");
  // 2^32 is one more than an account can hold. With no valid signed-in account to compare, the
  // live 78 is no mismatch.
  sign_in("4294967296");  // out of range: as if signed out
  live_player("78");
  EXPECT_EQ(resolved(), R"({"accountId":"78","source":"live","mismatch":false})");
}

TEST_F(IngestAccountTest, ClientAccountComesFromTheSteamRegistryFileElseTheSignedInOne) {
  sign_in("77");
  EXPECT_EQ(ingest_client_account(store_.get()), 77u);
  std::filesystem::create_directories(dir_.path() / ".steam");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // it is read below.
  std::ofstream(dir_.path() / ".steam" / "registry.vdf")
      << R"("Registry" { "HKCU" { "Software" { "Valve" { "Steam" { "ActiveProcess" { "ActiveUser" "555" } } } } } })";
  EXPECT_EQ(ingest_client_account(store_.get()), 555u);
}

TEST(IngestElapsedText, DecimalNumberAndUnit) {
  EXPECT_EQ(elapsed_text(1500ms), "1.5s");
  EXPECT_EQ(elapsed_text(250ms), "250ms");
  // Trailing zeros go: 12040 ns is 12.040 µs, written 12.04.
  EXPECT_EQ(elapsed_text(12'040ns), "12.04µs");
  EXPECT_EQ(elapsed_text(999ns), "999ns");
  EXPECT_EQ(elapsed_text(0ns), "0ns");
  // All nine decimals stay, so a single nanosecond over a second is not rounded away.
  EXPECT_EQ(elapsed_text(1'000'000'001ns), "1.000000001s");
  // Seconds are the largest unit here; two minutes are not turned into minutes.
  EXPECT_EQ(elapsed_text(120s), "120s");
}

}  // namespace
}  // namespace qm::ingest::testing
