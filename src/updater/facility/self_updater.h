#pragma once
// The signed self-update facility: set up from the application context's
// feed address and release-signing key, it checks the feed (itself signed:
// "<feed>.minisig" beside it is verified before a byte of the feed is read)
// and downloads a release's archive into the staging folder, verifying it as
// it streams.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "context/semver.h"
#include "updater/facility/minisign.h"
#include "updater/facility/release.h"
#include "updater/facility/transfer.h"
#include "updater/facility/url.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::updater {

inline constexpr std::uint64_t kMaxArchiveBytes = 512ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxFeedBytes = 1024 * 1024;
inline constexpr std::uint64_t kMaxSignatureBytes = 64 * 1024;

// The updater's part of the application context.
struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file
};

// {"endpoints": [...], "pubkey": "..."}; what is missing stays empty and
// makes `UpdaterBuilder::build` fail.
UpdaterConfig updater_config_from_context(const Json& facility);

using VersionRule = std::function<bool(const context::SemVer& current, const context::SemVer& offered)>;

class SelfUpdater;

class UpdaterBuilder {
 public:
  UpdaterBuilder(UpdaterConfig config, std::string current_version);
  // Replaces the feed addresses; each must be fetchable under the transport
  // rule.
  Result<void> set_endpoints(const std::vector<Url>& endpoints);
  void set_version_rule(VersionRule rule) { rule_ = std::move(rule); }
  Result<SelfUpdater> build() const;

 private:
  UpdaterConfig config_;
  std::string current_version_;
  VersionRule rule_;
};

// What a check found: nothing acceptable, a release, or a feed without an
// entry for this platform (its explanation).
struct CheckFinding {
  std::optional<Release> release;
  std::optional<std::string> platform_missing;
};

struct StagedArchive {
  std::filesystem::path path;
  std::uint64_t size = 0;
};

// A download fails in the transfer or its verification, or in writing to
// the staging folder; the two read differently to the user.
struct DownloadError {
  enum class Kind { Transfer, Write } kind = Kind::Transfer;
  std::string message;
};

// Each received piece's length and the announced total.
using ProgressFn = std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)>;

class SelfUpdater {
 public:
  Result<CheckFinding> check() const;
  // Streams the archive to a temporary file in `staging_dir`, verifies it
  // against the release's signature and renames it to its own name. On
  // failure nothing is left behind.
  std::expected<StagedArchive, DownloadError> download(const Release& release, const std::filesystem::path& staging_dir,
                                                       const ProgressFn& progress) const;

 private:
  friend class UpdaterBuilder;
  SelfUpdater(std::vector<Url> endpoints, MinisignPublicKey key, context::SemVer current, VersionRule rule)
      : endpoints_(std::move(endpoints)), key_(key), current_(std::move(current)), rule_(std::move(rule)) {}
  Result<CheckFinding> check_one(const Url& endpoint) const;

  std::vector<Url> endpoints_;
  MinisignPublicKey key_;
  context::SemVer current_;
  VersionRule rule_;
};

// The release-signing key as the application context carries it (base64
// of a minisign public-key file).
Result<MinisignPublicKey> release_key_decode(const std::string& pubkey_setting);

// The key of a release signature as the feed carries it (base64 of the
// signature file).
Result<MinisignSignature> release_signature_decode(const std::string& feed_signature);

}  // namespace qm::updater
