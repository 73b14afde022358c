// The game cache scans and the game-assets maps with scripted jobs: the
// stored files answer while detached, the jobs get the attached game's
// target or build id.
#include <gtest/gtest.h>

#include "ondemand_fixture.h"
#include "reader/metadata/metadata_test_support.h"

namespace qm::matches::testing {
namespace {

using Calls = std::vector<std::string>;

class CacheScanTest : public OndemandTest {
 protected:
  // Every test here starts with scripted jobs, so a call that reaches a job shows up in the log.
  CacheScanTest() { use(scripted()); }
  // Creates the folder on first use and replaces an earlier file of that name. Binary mode writes
  // the text byte for byte.
  void put(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(cache_dir());
    std::ofstream(cache_dir() / name, std::ios::binary) << text;
  }
  // Has to match the place where the application looks below LOCALAPPDATA, which the fixture
  // points at dir_.
  std::filesystem::path cache_dir() const { return dir_.path() / "quillmarsh-companion" / "metadata_cache"; }
};

TEST_F(CacheScanTest, DetachedScansAnswerFromTheStoredFiles) {
  // Without a file the account is null but the matches are an empty array.
  EXPECT_EQ(call("cache_scan_account"), (Answer{true, nullptr}));
  EXPECT_EQ(call("cache_scan_matches"), (Answer{true, Json::array()}));

  put("account.json", R"({"local_account_id":7,"zeta":1,"alpha":2})");
  put("matches.json", R"({"not":"an array"})");  // returned as it is: the shape is not checked
  // Compared as text to show that the stored key order is kept: zeta stays before alpha.
  EXPECT_EQ(json_dump(call("cache_scan_account").value), R"({"local_account_id":7,"zeta":1,"alpha":2})");
  EXPECT_EQ(json_dump(call("cache_scan_matches").value), R"({"not":"an array"})");

  // Text that is cut off does not parse and is answered just like a missing file.
  put("account.json", R"({"local_account_id":)");
  put("matches.json", "[1,");
  EXPECT_EQ(call("cache_scan_account"), (Answer{true, nullptr}));
  EXPECT_EQ(call("cache_scan_matches"), (Answer{true, Json::array()}));
  EXPECT_EQ(calls_.take(), Calls{});
}

TEST_F(CacheScanTest, AttachedScansRunTheirJobOnTheTarget) {
  // A stored file is present, yet while attached the job's answer is the one returned.
  put("account.json", R"({"local_account_id":7})");
  attach();
  EXPECT_EQ(call("cache_scan_account").value, job_reply("account 4242 0x180000000"));
  EXPECT_EQ(call("cache_scan_matches").value, job_reply("index 4242 0x180000000"));
  EXPECT_EQ(calls_.take(), (Calls{"account 4242 0x180000000", "index 4242 0x180000000"}));
}

// Unlike the scans, the maps run their job while detached too, with no build id.
TEST_F(CacheScanTest, TheMapsTakeTheBuildOfTheAttachedGameWhateverItIs) {
  EXPECT_EQ(call("hero_name_map").value, job_reply("heroes none"));
  EXPECT_EQ(call("weapon_stats_map").value, job_reply("weapons none"));
  attach("6100");
  EXPECT_EQ(call("hero_name_map").value, job_reply("heroes 6100"));
  EXPECT_EQ(call("weapon_stats_map").value, job_reply("weapons 6100"));
  reply = Json::object();
  EXPECT_EQ(call("weapon_stats_map"), (Answer{true, Json::object()}));
  // Two calls detached, two attached and the one with the empty object: each reached its job, none
  // was answered from an earlier result.
  EXPECT_EQ(calls_.take().size(), 5u);
}

TEST_F(CacheScanTest, APanickingJobRejectsWithTheTaskFailureText) {
  // Set before attaching, as the scans reach their jobs only with a game attached.
  throw_from_jobs = true;
  attach();
  for (const std::string name : {"cache_scan_account", "cache_scan_matches", "hero_name_map", "weapon_stats_map"})
    EXPECT_EQ(call(name), (Answer{false, "command " + name + " failed unexpectedly"}));
}

}  // namespace
}  // namespace qm::matches::testing
