#pragma once
// The on-demand match commands through the real dispatcher over a real
// app.db and a data folder of their own, with every job scripted: each call
// of a job is written down, and each job answers what the test set.
#include <functional>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fixtures/dispatch.h"
#include "matches/ondemand_commands.h"
#include "matches_fixture.h"
#include "reader/core/reader_core.h"
#include "reader/roster/live_snapshot.h"
#include "reader/attachment_stand_in.h"

namespace qm::matches::testing {

using Answer = qm::testing::CommandAnswer;

class Calls {
 public:
  void add(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(calls_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// What a scripted job answers unless the test set a reply.
inline Json job_reply(const std::string& call) { return Json{{"job", call}}; }

inline std::string build_text(const std::optional<std::string>& build) { return build ? *build : "none"; }

class OndemandTest : public MatchesTest {
 protected:
  static constexpr std::uint32_t kPid = 4242;
  static constexpr std::uint64_t kClientBase = 0x180000000;

  OndemandTest() { app_.manage(reader_); }

  // Every job written down; `reply` answers the Json jobs.
  OndemandJobs scripted() {
    OndemandJobs jobs;
    jobs.bans_backfill = [this](std::uint64_t id) { return noted(fmt::format("bans {}", id)); };
    jobs.paths_backfill = [this](std::uint64_t id) {
      calls_.add(fmt::format("paths {}", id));
      return paths_reply;
    };
    jobs.cached_metadata = [this](const reader::ScanMemory&, std::uint64_t id) {
      calls_.add(fmt::format("cached {}", id));
      return cached_reply;
    };
    jobs.metadata_capture = [this](const std::shared_ptr<reader::ScanMemory>&, std::uint32_t pid, std::uint64_t base,
                                   std::uint64_t id) {
      return noted(fmt::format("capture {} {:#x} {}", pid, base, id));
    };
    jobs.sync_completeness = [this](const MatchWork&, std::uint64_t id) {
      calls_.add(fmt::format("sync {}", id));
    };
    jobs.details_upload_spawn = [this](const MatchWork&, std::uint64_t id) {
      calls_.add(fmt::format("upload {}", id));
    };
    // The pass answers its call as the one match it ingested.
    jobs.history_scan = [this](const MatchWork&, std::uint64_t base, std::uint32_t pid) {
      if (history_scan_hook) history_scan_hook();
      const std::string call = fmt::format("history {:#x} {}", base, pid);
      (void)noted(call);
      return HistoryScanReply{.ingested = std::vector<std::string>{call}};
    };
    jobs.account_scan = [this](reader::ScanMemory&, std::uint32_t pid, std::uint64_t base) {
      return noted(fmt::format("account {} {:#x}", pid, base));
    };
    jobs.cache_index_scan = [this](reader::ScanMemory&, std::uint32_t pid, std::uint64_t base) {
      return noted(fmt::format("index {} {:#x}", pid, base));
    };
    jobs.hero_names = [this](const std::optional<std::string>& build) { return noted("heroes " + build_text(build)); };
    jobs.weapon_stats = [this](const std::optional<std::string>& build) {
      return noted("weapons " + build_text(build));
    };
    jobs.clock = &clock_;
    return jobs;
  }

  void use(OndemandJobs jobs) { register_ondemand_match_commands(table_, std::move(jobs)); }

  Answer call(const std::string& name, Json args = Json::object()) {
    return qm::testing::dispatch_and_wait(table_, app_, name, std::move(args));
  }

  // The reader as an attach leaves it, as far as these commands look.
  void attach(std::string build_id = "6100") {
    reader_->with_reader([&](reader::ReaderCore& reader) {
      reader::Attached& attachment = qm::test::attachment_stand_in(reader);
      attachment.pid = kPid;
      attachment.client_module = reader::ClientModule{kClientBase, 0x1000000};
      attachment.build_id = std::move(build_id);
    });
  }
  void detach() {
    reader_->with_reader([](reader::ReaderCore& reader) { reader.attachment.reset(); });
  }
  void roster(std::string phase, std::string match_id = "123", std::string game_mode = "Normal",
              std::string match_mode = "Unranked") {
    auto snapshot = std::make_shared<reader::LiveSnapshot>();
    snapshot->match_state.game_phase = std::move(phase);
    snapshot->match_state.match_id = std::move(match_id);
    snapshot->match_state.game_mode = std::move(game_mode);
    snapshot->match_state.match_mode = std::move(match_mode);
    reader_->with_reader([&](reader::ReaderCore& reader) {
      if (reader.attachment) reader.attachment->last_snapshot = std::move(snapshot);
    });
  }
  // The attached game as no tick has read it yet.
  void roster_forget() {
    reader_->with_reader([](reader::ReaderCore& reader) { reader.attachment->last_snapshot.reset(); });
  }

  Json noted(std::string call) {
    calls_.add(call);
    if (throw_from_jobs) throw std::runtime_error("scripted job fault");
    return reply.is_null() ? job_reply(call) : reply;
  }

  Json reply;                  // what the Json jobs answer; null: {"job": the call}
  bool paths_reply = false;
  Json cached_reply;           // the metadata cache's answer; null: not cached
  bool throw_from_jobs = false;
  std::function<void()> history_scan_hook;
  Calls calls_;
  ManualClock clock_;
  std::shared_ptr<reader::GameReader> reader_ = std::make_shared<reader::GameReader>();
  commands::CommandTable table_;
};

}  // namespace qm::matches::testing
