/*
 * Runs an update check from the choice of feed to a staged archive. updater_run_once lets one
 * check through at a time and calls update_check_and_stage, which sets up the builder, asks the
 * feed, and then ends as up to date, puts the download off, or goes on to download_and_stage. Each
 * stage publishes a status, and failures pass through one helper that publishes the text and
 * returns it as the error. The busy flag, the staged update and the log-once flag live in the
 * host's shared state.
 */
#include "updater/check.h"

#include <atomic>
#include <cstdlib>

#include "diag/log.h"
#include "updater/facility/staging.h"
#include "updater/publish.h"
#include "updater/version_rule.h"
#include "util/product_hosts.h"
#include "util/utf8.h"

namespace qm::updater {

// Built during static initialisation, so initialisers in other source files must not read it.
const std::string kExperimentalFeedUrl = std::string(kUpdateHost) + "/rarivuzaz/experimental/latest.json";

namespace {

constexpr std::string_view kTarget = QM_TARGET("updater");
constexpr std::uint64_t kProgressStep = 1024 * 1024;

// Publishes the failure and yields the error to return, so a caller must not publish it a second
// time.
Unexpected fail(const UpdaterHost& host, std::string message) { return Err(update_status_fail(host, std::move(message))); }

UpdateStatus status_for(const UpdaterHost& host, std::string state, const Release* release = nullptr) {
  UpdateStatus status = update_status_with_state(host.current_version, std::move(state));
  if (release) {
    status.version = release->version.text();
    status.notes = release->notes;
  }
  return status;
}

// The override counts only when it is set and readable as text.
std::optional<std::string> update_url_override() {
  const char* value = std::getenv(kUpdateUrlVariable);
  if (!value || !utf8_valid(value)) return std::nullopt;
  return std::string(value);
}

// Chooses the feed; the errors are the published failure texts.
Result<void> choose_feed(const UpdaterHost& host, UpdaterBuilder& builder, ReleaseChannel channel) {
  // The override wins over the channel. With neither an override nor the experimental channel, no
  // endpoint is set here and the builder keeps what it got from the host's configuration.
  if (auto value = update_url_override()) {
    log::info(kTarget, "updater: endpoint overridden by {}={}", kUpdateUrlVariable, url_for_log(*value));
    auto url = url_parse_absolute(*value);
    if (!url) return fail(host, fmt::format("bad {}: {}", kUpdateUrlVariable, url.error()));
    if (auto set = builder.set_endpoints({*url}); !set) return fail(host, "bad update endpoint: " + set.error());
  } else if (channel == ReleaseChannel::Experimental) {
    log::info(kTarget, "updater: experimental channel — feed {}", kExperimentalFeedUrl);
    auto url = url_parse_absolute(kExperimentalFeedUrl);
    if (!url) return fail(host, "bad experimental feed url: " + url.error());
    if (auto set = builder.set_endpoints({*url}); !set) return fail(host, "bad update endpoint: " + set.error());
  }
  return {};
}

// Progress statuses come at most once a MiB, however small the pieces.
class ProgressReporter {
 public:
  ProgressReporter(const UpdaterHost& host, const Release& release) : host_(host), release_(release) {}
  void on_chunk(std::uint64_t length, std::optional<std::uint64_t> total) {
    std::uint64_t received = bytes_received_.fetch_add(length) + length;
    // Measured from the last report, not from fixed marks: with 400 KiB pieces the third (1200
    // KiB) is reported, then the sixth (2400 KiB). A tail shorter than the step gets no status of
    // its own.
    if (received - bytes_last_reported_ < kProgressStep) return;
    bytes_last_reported_ = received;
    UpdateStatus status = status_for(host_, "downloading", &release_);
    status.downloaded = received;
    status.total = total;
    update_status_emit(host_, std::move(status));
  }

 private:
  const UpdaterHost& host_;
  const Release& release_;
  std::atomic<std::uint64_t> bytes_received_{0};
  // Not atomic, unlike the total above, so on_chunk must not run on two threads at once.
  std::uint64_t bytes_last_reported_ = 0;
};

Result<void> download_and_stage(const UpdaterHost& host, const SelfUpdater& updater, const Release& release) {
  update_status_emit(host, status_for(host, "downloading", &release));
  // The archive streams into the staging folder, so the folder comes first.
  auto dir = staging_dir_prepare();
  if (!dir) return fail(host, "staging dir: " + dir.error());
  ProgressReporter progress(host, release);
  auto staged = updater.download(release, *dir, [&](std::uint64_t length, std::optional<std::uint64_t> total) {
    progress.on_chunk(length, total);
  });
  if (!staged) {
    // Separates a local write failure, such as a full disk, from a failed transfer in the text the
    // user sees.
    const char* prefix = staged.error().kind == DownloadError::Kind::Write ? "staging write: " : "download failed: ";
    return fail(host, prefix + staged.error().message);
  }
  std::string version = release.version.text();
  log::info(kTarget, "updater: v{} staged at {} ({} bytes)", version, staged->path.string(), staged->size);
  // Stored before "ready" is published, so whoever reacts to that status finds the staged archive
  // in place.
  if (host.state) host.state->staged.put(StagedUpdate{release, staged->path});
  update_status_emit(host, status_for(host, "ready", &release));
  return {};
}

}  // namespace

bool game_attached_check(const UpdaterHost& host) { return host.game_attached_check && host.game_attached_check(); }

void updater_run_once(const UpdaterHost& host, bool manual) {
  // When the flag was already set, this returns before the guard below exists; otherwise leaving
  // would clear the flag of the check still running. A host without state runs no check at all.
  if (!host.state || host.state->busy.exchange(true)) return;
  // Cleared however the check ends, so one failure cannot stop every later
  // check.
  struct BusyClear {
    std::atomic<bool>& busy;
    ~BusyClear() { busy.store(false); }
  } clear{host.state->busy};
  // Its failure is in the update state, where the page and the next check
  // read it.
  (void)update_check_and_stage(host, manual);
}

Result<void> update_check_and_stage(const UpdaterHost& host, bool manual) {
  update_status_emit(host, status_for(host, "checking"));
  UpdaterBuilder builder(host.config, host.current_version);
  ReleaseChannel channel = release_channel_from(host.release_channel ? host.release_channel() : std::nullopt);
  TRY(choose_feed(host, builder, channel));
  // The channel is captured by value, so the rule does not depend on this function's locals when
  // the updater calls it.
  builder.set_version_rule([channel](const context::SemVer& current, const context::SemVer& offered) {
    return update_version_accept(channel, current, offered);
  });
  auto updater = builder.build();
  if (!updater) return fail(host, updater.error());

  auto finding = updater->check();
  if (!finding) return fail(host, "check failed: " + finding.error());
  if (finding->platform_missing) {
    // The exchange lets the line into the log once per update state, while the status is published
    // on every check.
    if (host.state && !host.state->platform_missing_logged.exchange(true))
      log::info(kTarget, "updater: manifest has no entry for this platform yet — treating as up to date ({})",
                *finding->platform_missing);
    update_status_emit(host, status_for(host, "upToDate"));
    return {};
  }
  if (!finding->release) {
    log::info(kTarget, "updater: up to date");
    update_status_emit(host, status_for(host, "upToDate"));
    return {};
  }
  const Release& release = *finding->release;
  log::info(kTarget, "updater: v{} available (current v{})", release.version.text(), release.current_version.text());
  // Asked once, after the release is known, so the "available" status can carry its version and
  // notes. A game that attaches later does not stop a download already begun.
  if (!manual && game_attached_check(host)) {
    log::info(kTarget, "updater: v{} download deferred (game attached)", release.version.text());
    update_status_emit(host, status_for(host, "available", &release));
    return {};
  }
  return download_and_stage(host, *updater, release);
}

}  // namespace qm::updater
