/*
 * Runs the update check against a local HTTP host and compares the statuses, the log, the requests
 * and the staging folder with what they should be. The fixture builds an UpdaterHost whose
 * callbacks record into the test object, and `publish` puts a signed feed and archive on the host.
 * Tests then call `update_check_and_stage` directly, `updater_run_once` where the busy flag
 * matters, or `updater_thread_run` for the timed loop. A successful check goes from the feed to
 * its signature, then the archive, then the staged entry in the shared state. Environment
 * variables steer the staging folder and the feed address, so they must be set before the check
 * runs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "fixtures/log_capture.h"
#include "release_signer.h"
#include "support/scoped_env.h"
#include "update_host.h"
#include "updater/check.h"
#include "updater/worker.h"

namespace qm::updater {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

// The bytes are no real gzip data, yet tests reach "ready" with them: staging depends on the
// signature over the bytes and not on the archive being readable.
std::string random_bytes(std::size_t size) {
  std::string out(size, '\0');
  randombytes_buf(out.data(), out.size());
  return out;
}

// Serves both as the name in the feed and as the file name expected in the staging folder, so
// "1.0.5" must come out as quillmarsh-companion-1.0.5-linux-x86_64.tar.gz in both places.
std::string archive_name(const std::string& version) {
  return "quillmarsh-companion-" + version + "-linux-x86_64.tar.gz";
}

class UpdateCheck : public ::testing::Test {
 protected:
  // The callbacks capture `this`, so a thread that uses `host` must be joined before the fixture
  // goes away. `emit_status` and `release_channel` take the same non-recursive mutex, so a test
  // must not hold it while it runs a check.
  UpdateCheck() {
    host.state = state;
    host.current_version = "1.0.4";
    host.config = {{update_host.feed_url()}, key.pubkey_setting()};
    host.emit_status = [this](const UpdateStatus& status) {
      std::lock_guard lock(mutex);
      // Statuses are kept as parsed JSON made from the serialised text, so the tests judge the
      // form that `update_status_text` gives and not the struct.
      statuses.push_back(json_parse(update_status_text(status)).value());
    };
    host.game_attached_check = [this] { return game_attached.load(); };
    host.release_channel = [this] {
      std::lock_guard lock(mutex);
      return channel;
    };
  }

  // Publishes `version` (signed by `key`) with an archive of `size` bytes.
  std::string publish(const std::string& version, std::size_t size = 200'000, bool chunked = false) {
    // The order matters: the archive exists first because its signature goes into the feed, and
    // the finished feed is then signed over its exact `json_dump` text. Editing the feed after
    // that would break its signature.
    std::string archive = random_bytes(size);
    update_host.serve_archive(archive_name(version), archive, chunked);
    Json feed = feed_for(version, archive);
    update_host.serve_feed(feed, key.sign(json_dump(feed)));
    return archive;
  }
  // Signs the archive as it is passed in. A test that wants a mismatch changes the bytes after
  // this call.
  Json feed_for(const std::string& version, const std::string& archive) {
    return update_host.feed(version, archive_name(version), key.feed_signature(archive));
  }

  std::vector<std::string> states() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& s : statuses) out.push_back(s["state"].get<std::string>());
    return out;
  }
  // Gives a null Json when nothing has been emitted yet, as `back()` on an empty vector would be
  // undefined.
  Json last_status() {
    std::lock_guard lock(mutex);
    return statuses.empty() ? Json() : statuses.back();
  }
  void set_channel(std::optional<std::string> text) {
    std::lock_guard lock(mutex);
    channel = std::move(text);
  }
  fs::path staging() const { return fs::path(data_home.path()) / "com.quillmarsh.rarivuzaz" / "updates"; }
  // With the error code overload a missing folder gives an empty list instead of an exception,
  // which suits tests where nothing was staged. The names are sorted because directory order is
  // unspecified.
  std::vector<std::string> staged_files() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(staging(), ec)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::size_t requests() { return update_host.server().requests().size(); }

  // The folders are declared before the variables that hold their paths: members are initialised
  // in this order and destroyed in reverse, so the paths exist when the variables are set and the
  // folders outlive them.
  test::TempDir data_home;
  test::TempDir local_app_data;
  ScopedEnv xdg_data{"XDG_DATA_HOME", data_home.path().string()};
  ScopedEnv local{"LOCALAPPDATA", local_app_data.path().string()};
  // This is nullopt and not an empty string, since an empty value counts as an override and is
  // refused.
  ScopedEnv no_override{kUpdateUrlVariable, std::nullopt};
  testing::LogCapture logs;
  test::SigningKey key;
  test::UpdateHost update_host;
  std::shared_ptr<UpdaterState> state = updater_state_new("1.0.4");
  UpdaterHost host;
  std::mutex mutex;
  std::vector<Json> statuses;
  // Left empty, the check follows the stable rule; "experimental" switches it to the other one.
  std::optional<std::string> channel;
  // Atomic because the callback reads it without the mutex and a check may run on another thread.
  std::atomic<bool> game_attached{false};
};

// The size is 2.5 MiB, so two progress reports are due, one after each full mebibyte, and the last
// half mebibyte adds none. With the opening "downloading", which has no count, that makes three
// before "ready".
TEST_F(UpdateCheck, StagesAVerifiedArchiveReportingEachMebibyteOfAChunkedDownload) {
  std::string archive = publish("1.0.5", 2'621'440, /*chunked=*/true);
  ASSERT_TRUE(update_check_and_stage(host, false));

  ASSERT_EQ(states(), (std::vector<std::string>{"checking", "downloading", "downloading", "downloading", "ready"}));
  std::vector<Json> seen = statuses;
  EXPECT_EQ(json_dump(seen[0]), R"({"state":"checking","apply":"install","currentVersion":"1.0.4","version":null,)"
                                R"("notes":null,"downloaded":null,"total":null,"error":null})");
  EXPECT_EQ(json_dump(seen[1]), R"({"state":"downloading","apply":"install","currentVersion":"1.0.4",)"
                                R"("version":"1.0.5","notes":"Release 1.0.5","downloaded":null,"total":null,"error":null})");
  auto first = seen[2]["downloaded"].get<std::uint64_t>();
  auto second = seen[3]["downloaded"].get<std::uint64_t>();
  EXPECT_GE(first, 1'048'576u);
  // A report comes once the mark is passed, so its count may overshoot by less than 64 KiB.
  EXPECT_LT(first, 1'048'576u + 64 * 1024);
  // The next mebibyte is counted from the first report's actual count, not from the 2 MiB mark.
  EXPECT_GE(second - first, 1'048'576u);
  EXPECT_LT(second, 2'621'440u);
  // A chunked response announces no length, so the total stays null.
  EXPECT_TRUE(seen[2]["total"].is_null());
  EXPECT_TRUE(seen[3]["total"].is_null());
  EXPECT_EQ(json_dump(seen[4]), R"({"state":"ready","apply":"install","currentVersion":"1.0.4",)"
                                R"("version":"1.0.5","notes":"Release 1.0.5","downloaded":null,"total":null,"error":null})");
  // The shared state must hold the same status as the last one emitted, since the two are read
  // through different routes.
  EXPECT_EQ(update_status_text(updater_status_copy(*state)), json_dump(seen[4]));

  // Only the archive under its own name is left, in a folder that is ours alone.
  fs::path path = staging() / archive_name("1.0.5");
  EXPECT_EQ(staged_files(), std::vector<std::string>{archive_name("1.0.5")});
  EXPECT_EQ(test::read_file(path), archive);
  struct stat info {};
  ASSERT_EQ(::stat(staging().c_str(), &info), 0);
  // The mask drops the file type bits of `st_mode` and leaves the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  auto staged = updater_staged_copy(*state);
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged->installer_path, path);
  EXPECT_EQ(staged->release.version.text(), "1.0.5");
  EXPECT_EQ(staged->release.signature, key.feed_signature(archive));
  EXPECT_EQ(logs.matching(log::Level::Info, "staged at"),
            std::vector<std::string>{fmt::format("updater: v1.0.5 staged at {} (2621440 bytes)", path.string())});
  EXPECT_EQ(logs.matching(log::Level::Info, "available").front(), "updater: v1.0.5 available (current v1.0.4)");
}

// Checks the signature format against an independent tool. The tool signs files, so the bytes on
// disk must equal the bytes served, for the archive as well as the feed.
TEST_F(UpdateCheck, AReleaseSignedWithDebiansMinisignIsStaged) {
  test::TempDir dir;
  test::MinisignTool tool(dir.path());
  host.config.pubkey = tool.pubkey_setting();
  std::string archive = random_bytes(300'000);
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // tool reads it.
  std::ofstream(dir / "release.tar.gz", std::ios::binary) << archive;
  update_host.serve_archive(archive_name("1.0.5"), archive);
  // The archive signature travels inside the feed as base64, while the feed's own signature is
  // served as the tool wrote it.
  Json feed = update_host.feed("1.0.5", archive_name("1.0.5"), test::base64(tool.sign(dir / "release.tar.gz")));
  std::ofstream(dir / "latest.json", std::ios::binary) << json_dump(feed);
  update_host.serve_feed(feed, tool.sign(dir / "latest.json"));

  auto result = update_check_and_stage(host, false);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(states().back(), "ready");
  EXPECT_EQ(test::read_file(staging() / archive_name("1.0.5")), archive);
}

// 1.0.9 is lower than 1.1.0-beta.1. Stable still stages it, which brings a beta user back to the
// stable line, while experimental calls the same feed up to date.
TEST_F(UpdateCheck, StableTakesALowerVersionExperimentalDoesNot) {
  host.current_version = "1.1.0-beta.1";
  publish("1.0.9");
  ASSERT_TRUE(update_check_and_stage(host, false));
  EXPECT_EQ(states().back(), "ready");

  statuses.clear();
  set_channel("experimental");
  // The experimental feed lives on the real host; the override points the
  // check back here and keeps the experimental rule.
  ScopedEnv override_url(kUpdateUrlVariable, update_host.feed_url());
  ASSERT_TRUE(update_check_and_stage(host, false));
  EXPECT_EQ(states(), (std::vector<std::string>{"checking", "upToDate"}));
  EXPECT_EQ(logs.matching(log::Level::Info, "up to date"), std::vector<std::string>{"updater: up to date"});
}

TEST_F(UpdateCheck, TheOverrideIsUsedAndLoggedWithoutCredentialsOrQuery) {
  set_channel("experimental");
  std::string archive = random_bytes(1000);
  update_host.serve_archive(archive_name("1.0.5"), archive);
  Json feed = feed_for("1.0.5", archive);
  update_host.serve_feed(feed, key.sign(json_dump(feed)), "/override/latest.json");
  std::string origin = update_host.origin();
  ScopedEnv override_url(kUpdateUrlVariable,
                         origin.substr(0, 7) + "user:secret@" + origin.substr(7) + "/override/latest.json?token=abc");

  ASSERT_TRUE(update_check_and_stage(host, false));
  EXPECT_EQ(states().back(), "ready");
  // The override replaces the configured feed address; it is not tried in addition to it.
  EXPECT_EQ(update_host.server().requests_to(test::UpdateHost::kFeedPath).size(), 0u);
  // The suffix belongs to the path. Appended to the whole address it would end up behind the
  // query, and the signature would not be found.
  EXPECT_EQ(update_host.server().requests_to("/override/latest.json.minisig").size(), 1u);
  EXPECT_EQ(logs.matching(log::Level::Info, "overridden"),
            std::vector<std::string>{"updater: endpoint overridden by QUILLMARSH_UPDATE_URL=" + origin +
                                     "/override/latest.json"});
  // Searches all captured messages, since the address could also leak through a line other than
  // the override notice.
  for (const auto& message : logs.messages()) EXPECT_EQ(message.find("secret"), std::string::npos) << message;
}

// Each value fails at a different step: empty, no scheme, then a valid address that breaks the
// https rule. The error must reach both the caller and the last status.
TEST_F(UpdateCheck, ABadOverrideFailsBeforeAnyRequest) {
  struct Case {
    const char* value;
    const char* error;
  } cases[] = {
      {"", "bad QUILLMARSH_UPDATE_URL: empty URL"},
      {"updates.example.com/latest.json", "bad QUILLMARSH_UPDATE_URL: relative URL without a base"},
      {"http://updates.example.com/latest.json",
       "bad update endpoint: http://updates.example.com/latest.json must use https (plain http only to this machine)"},
  };
  for (const auto& c : cases) {
    ScopedEnv override_url(kUpdateUrlVariable, c.value);
    auto result = update_check_and_stage(host, true);
    ASSERT_FALSE(result) << c.value;
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(last_status()["state"], "error");
    EXPECT_EQ(last_status()["error"], c.error);
  }
  EXPECT_EQ(requests(), 0u);
}

TEST_F(UpdateCheck, AFeedWithoutThisPlatformIsUpToDateExplainedOnce) {
  std::string archive = random_bytes(100);
  Json feed = update_host.feed("1.0.5", archive_name("1.0.5"), key.feed_signature(archive), /*with_platform=*/false);
  update_host.serve_feed(feed, key.sign(json_dump(feed)));
  ASSERT_TRUE(update_check_and_stage(host, false));
  // The second check is a manual one, and even that does not repeat the explanation in the log,
  // though both checks report their statuses.
  ASSERT_TRUE(update_check_and_stage(host, true));
  EXPECT_EQ(states(), (std::vector<std::string>{"checking", "upToDate", "checking", "upToDate"}));
  EXPECT_EQ(logs.matching(log::Level::Info, "no entry for this platform"),
            std::vector<std::string>{"updater: manifest has no entry for this platform yet — treating as up to date "
                                     "(the platform `linux-x86_64` was not found in the response `platforms` object)"});
}

TEST_F(UpdateCheck, WhileTheGameRunsOnlyAManualCheckDownloads) {
  game_attached = true;
  publish("1.0.5");
  // The false marks an automatic check. It still reads the feed and reports version and notes, but
  // stops before the archive is requested.
  ASSERT_TRUE(update_check_and_stage(host, false));
  EXPECT_EQ(states(), (std::vector<std::string>{"checking", "available"}));
  EXPECT_EQ(last_status()["version"], "1.0.5");
  EXPECT_EQ(last_status()["notes"], "Release 1.0.5");
  EXPECT_EQ(update_host.server().requests_to("/releases/" + archive_name("1.0.5")).size(), 0u);
  EXPECT_TRUE(staged_files().empty());
  EXPECT_FALSE(updater_staged_copy(*state));
  EXPECT_EQ(logs.matching(log::Level::Info, "deferred"),
            std::vector<std::string>{"updater: v1.0.5 download deferred (game attached)"});

  // The game is still attached here, so the manual flag alone lets the download go ahead.
  updater_run_once(host, true);
  EXPECT_EQ(states().back(), "ready");
  EXPECT_TRUE(updater_staged_copy(*state));
}

TEST_F(UpdateCheck, ACheckWhileBusyDoesNothing) {
  publish("1.0.5");
  // Set by hand to stand for a check in progress. The second run returns before it emits a status
  // or sends a request, and it must leave the flag to its holder.
  state->busy = true;
  updater_run_once(host, true);
  EXPECT_TRUE(states().empty());
  EXPECT_EQ(requests(), 0u);
  state->busy = false;
  updater_run_once(host, true);
  EXPECT_EQ(states().back(), "ready");
  EXPECT_FALSE(state->busy);
}

TEST_F(UpdateCheck, AChangedArchiveByteStagesNothingAndKeepsTheEarlierEntry) {
  publish("1.0.5");
  ASSERT_TRUE(update_check_and_stage(host, false));
  auto earlier = updater_staged_copy(*state);
  ASSERT_TRUE(earlier);

  std::string archive = random_bytes(200'000);
  Json feed = feed_for("1.0.6", archive);
  // The flip comes after signing and keeps the length, so neither the feed signature nor a size
  // comparison could catch it; the archive signature has to.
  archive[100'000] ^= 0x40;
  update_host.serve_archive(archive_name("1.0.6"), archive);
  update_host.serve_feed(feed, key.sign(json_dump(feed)));
  auto result = update_check_and_stage(host, false);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "download failed: archive signature: the signature does not match the data");
  EXPECT_EQ(last_status()["error"], result.error());
  // A failed download must not replace or clear the entry of 1.0.5, and no partial 1.0.6 file may
  // remain beside it.
  EXPECT_EQ(updater_staged_copy(*state)->installer_path, earlier->installer_path);
  EXPECT_EQ(staged_files(), std::vector<std::string>{archive_name("1.0.5")});
}

TEST_F(UpdateCheck, AChangedOrMissingFeedSignatureFailsTheCheck) {
  std::string archive = random_bytes(1000);
  Json feed = feed_for("1.0.5", archive);
  std::string text = json_dump(feed);
  std::string signature = key.sign(text);
  // A rollback: the same signed document with another version.
  std::string changed = text;
  // Replaces the first match with text of equal length. The signature covers the exact bytes, so
  // one changed character is enough to refuse the feed.
  changed.replace(changed.find("1.0.5"), 5, "1.0.0");
  update_host.serve_feed_text(changed, signature);
  auto result = update_check_and_stage(host, false);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "check failed: feed signature of " + update_host.feed_url() + ": the signature does not match the data");

  // Now the feed is intact but its .minisig answers 404. A missing signature counts as a failure,
  // not as an unsigned feed to accept.
  update_host.server().clear();
  update_host.server().reply(test::UpdateHost::kFeedPath, 200, text);
  result = update_check_and_stage(host, false);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "check failed: feed signature: " + update_host.feed_url() + ".minisig: HTTP 404");
  EXPECT_EQ(last_status()["state"], "error");
  EXPECT_EQ(update_host.server().requests_to("/releases/" + archive_name("1.0.5")).size(), 0u);
}

TEST_F(UpdateCheck, StagingFallsBackToTheDataDirectoryThenFails) {
  publish("1.0.5");
  // The local application-data folder is a file: no folder can be made in it.
  std::ofstream(data_home / "com.quillmarsh.rarivuzaz") << "in the way";
  ASSERT_TRUE(update_check_and_stage(host, false));
  fs::path fallback = local_app_data.path() / "quillmarsh-companion" / "updates";
  EXPECT_EQ(updater_staged_copy(*state)->installer_path, fallback / archive_name("1.0.5"));

  // The folder made by the first check has to go before a file can take its name. With both places
  // blocked, the check reports an error.
  fs::remove_all(local_app_data.path() / "quillmarsh-companion");
  std::ofstream(local_app_data / "quillmarsh-companion") << "in the way";
  auto result = update_check_and_stage(host, false);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("staging dir: cannot create ")) << result.error();
  EXPECT_EQ(states().back(), "error");
}

// The feed offers the running version, so each round ends at "upToDate" without a download and the
// loop can repeat quickly.
TEST_F(UpdateCheck, TheThreadChecksAfterItsFirstDelayThenEachPeriodUntilStopped) {
  publish("1.0.4");
  UpdaterStop stop;
  std::thread thread([&] { updater_thread_run(host, {std::chrono::milliseconds(0), std::chrono::milliseconds(5)}, &stop); });
  // Two feed requests prove that the loop went round again after its first check. An ASSERT here
  // would return with the thread still joinable, and its destructor would end the whole test
  // program.
  EXPECT_TRUE(update_host.server().wait_for(test::UpdateHost::kFeedPath, 2));
  stop.request();
  thread.join();
  EXPECT_EQ(states().front(), "checking");
  // Read after the join, so a check under way at the stop request has finished and left its final
  // status.
  EXPECT_EQ(last_status()["state"], "upToDate");
}

}  // namespace
}  // namespace qm::updater
