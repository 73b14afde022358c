/*
 * Finds a signed update feed, decides whether its version is wanted, and downloads the archive it
 * names into staging. UpdaterBuilder turns settings into checked endpoints, a key and a version
 * rule, and build hands them to a SelfUpdater. check asks the endpoints in order and yields a
 * finding; its release, if there is one, is what download takes. The same key verifies the feed
 * and the archive, and neither is used before its signature holds.
 */
#include "updater/facility/self_updater.h"

#include <fmt/format.h>

#include "updater/facility/staging.h"
#include "util/json_depth.h"

namespace qm::updater {
namespace {

Result<Url> checked_endpoint(std::string_view text) {
  Url url = TRY(url_parse_absolute(text));
  TRY(url_check_transport(url));
  return url;
}

Result<void> verify_feed(const MinisignPublicKey& key, const std::string& feed, const std::string& signature_file) {
  MinisignSignature signature = TRY(minisign_signature_parse(signature_file));
  return minisign_verify(key, signature, {reinterpret_cast<const unsigned char*>(feed.data()), feed.size()});
}

// Write stands for trouble with the staging file; everything else that stops a download, including
// a bad signature, is reported as Transfer.
DownloadError transfer_error(std::string message) { return {DownloadError::Kind::Transfer, std::move(message)}; }
DownloadError write_error(std::string message) { return {DownloadError::Kind::Write, std::move(message)}; }

}  // namespace

// Lenient on purpose of form: an `endpoints` that is not an array and items that are not strings
// are skipped without an error. An empty list is refused later, in build.
UpdaterConfig updater_config_from_context(const Json& facility) {
  UpdaterConfig config;
  if (const Json* endpoints = json_member(facility, "endpoints"); endpoints && endpoints->is_array())
    for (const Json& endpoint : *endpoints)
      if (endpoint.is_string()) config.endpoints.push_back(endpoint.get<std::string>());
  config.pubkey = json_string(facility, "pubkey").value_or("");
  return config;
}

// Two layers of base64: the setting encodes a whole key file, and the key line inside that file is
// base64 again, decoded by the parser.
Result<MinisignPublicKey> release_key_decode(const std::string& pubkey_setting) {
  auto key_file = base64_decode(pubkey_setting);
  if (!key_file) return Errf("the update signing key is unusable: {}", key_file.error());
  auto key = minisign_public_key_parse(*key_file);
  if (!key) return Errf("the update signing key is unusable: {}", key.error());
  return *key;
}

Result<MinisignSignature> release_signature_decode(const std::string& feed_signature) {
  auto file = base64_decode(feed_signature);
  if (!file) return Errf("invalid signature: {}", file.error());
  return minisign_signature_parse(*file);
}

UpdaterBuilder::UpdaterBuilder(UpdaterConfig config, std::string current_version)
    : config_(std::move(config)), current_version_(std::move(current_version)) {}

Result<void> UpdaterBuilder::set_endpoints(const std::vector<Url>& endpoints) {
  // Collected apart and moved in at the end, so a refused address leaves the configured endpoints
  // as they were.
  std::vector<std::string> texts;
  for (const Url& url : endpoints) {
    TRY(url_check_transport(url));
    texts.push_back(url.text);
  }
  config_.endpoints = std::move(texts);
  return {};
}

Result<SelfUpdater> UpdaterBuilder::build() const {
  if (config_.endpoints.empty()) return Err("the updater has no feed address");
  std::vector<Url> endpoints;
  // Addresses from the configuration have not passed set_endpoints, so each one is parsed and
  // checked here. A single bad one fails the build; it is not skipped.
  for (const auto& text : config_.endpoints) {
    auto url = checked_endpoint(text);
    if (!url) return Errf("invalid updater endpoint: {}", url.error());
    endpoints.push_back(std::move(*url));
  }
  MinisignPublicKey key = TRY(release_key_decode(config_.pubkey));
  context::SemVer current = TRY(context::semver_parse(current_version_));
  // Without a rule of its own the builder accepts only a strictly higher version: running 1.2.0
  // takes 1.2.1 but not 1.2.0 again.
  VersionRule rule = rule_ ? rule_ : [](const context::SemVer& running, const context::SemVer& offered) {
    return offered > running;
  };
  return SelfUpdater(std::move(endpoints), key, std::move(current), std::move(rule));
}

// The first endpoint that gives a finding ends the search, even when the finding says there is
// nothing new. Later ones are asked only after an error, and if all fail, the last error is the
// one returned.
Result<CheckFinding> SelfUpdater::check() const {
  Result<CheckFinding> last = Err("the updater has no feed address");
  for (const Url& endpoint : endpoints_) {
    last = check_one(endpoint);
    if (last) return last;
  }
  return last;
}

Result<CheckFinding> SelfUpdater::check_one(const Url& endpoint) const {
  std::string feed = TRY(http_get_small(endpoint, kMaxFeedBytes));
  Url signature_url = TRY(url_with_path_suffix(endpoint, ".minisig"));
  auto signature = http_get_small(signature_url, kMaxSignatureBytes);
  if (!signature) return Errf("feed signature: {}", signature.error());
  // Verified over the raw bytes as received and before parsing, so the JSON parser sees only
  // signed text.
  if (auto verified = verify_feed(key_, feed, *signature); !verified)
    return Errf("feed signature of {}: {}", url_for_log(endpoint.text), verified.error());

  auto document = json_parse_untrusted(feed);
  if (!document) return Errf("the feed is not JSON: {}", document.error());
  FeedOffer offer = TRY(feed_read(*document));
  CheckFinding finding;
  // The rule comes before the platform test, so a missing platform is reported only for a version
  // that would be taken. An empty finding means no update.
  if (!rule_(current_, offer.version)) return finding;
  if (auto* missing = std::get_if<std::string>(&offer.archive)) {
    finding.platform_missing = *missing;
    return finding;
  }
  auto& [url, signature_text] = std::get<std::pair<std::string, std::string>>(offer.archive);
  finding.release = Release{offer.version, current_, offer.notes, offer.pub_date, url, signature_text};
  return finding;
}

// Name, address, signature and trusted comment are checked before the staging file is created and
// the transfer starts, so a release refused for one of them costs neither.
std::expected<StagedArchive, DownloadError> SelfUpdater::download(const Release& release,
                                                                   const std::filesystem::path& staging_dir,
                                                                   const ProgressFn& progress) const {
  auto name = release_archive_name(release.version);
  if (!name) return std::unexpected(transfer_error(name.error()));
  auto url = url_parse_absolute(release.url);
  if (!url) return std::unexpected(transfer_error(fmt::format("invalid archive address: {}", url.error())));
  auto signature = release_signature_decode(release.signature);
  if (!signature) return std::unexpected(transfer_error(signature.error()));
  auto verifier = MinisignVerifier::start(key_, *signature);
  if (!verifier) return std::unexpected(transfer_error(verifier.error()));

  auto file = StagingFile::create(staging_dir, *name);
  if (!file) return std::unexpected(write_error(file.error()));
  // Returning false from the callback stops the transfer, so the write error is kept here and
  // looked at before `received`; otherwise a full disk would be reported as a transfer error.
  std::optional<std::string> write_failure;
  auto received = http_get_streamed(*url, kMaxArchiveBytes,
                                    [&](std::span<const unsigned char> chunk, std::optional<std::uint64_t> total) {
                                      if (auto written = file->write(chunk); !written) {
                                        write_failure = written.error();
                                        return false;
                                      }
                                      verifier->update(chunk);
                                      if (progress) progress(chunk.size(), total);
                                      return true;
                                    });
  if (write_failure) return std::unexpected(write_error(*write_failure));
  if (!received) return std::unexpected(transfer_error(received.error()));

  // A signature over the file needs all its bytes at once, so the staged file is read back through
  // its descriptor. For a prehashed one the digest was built chunk by chunk during the transfer.
  Result<void> verified = verifier->needs_whole_message() ? minisign_verify_fd(key_, *signature, file->fd())
                                                          : verifier->finish();
  if (!verified) return std::unexpected(transfer_error(fmt::format("archive signature: {}", verified.error())));
  // Must stay after the signature check, so that only a verified archive is committed and
  // returned.
  auto path = file->commit();
  if (!path) return std::unexpected(write_error(path.error()));
  return StagedArchive{*path, file->size()};
}

}  // namespace qm::updater
