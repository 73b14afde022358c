/*
 * Selects log files by name, writes scrubbed text into a zip archive, blanks credentials in
 * preference JSON and trims old bundles. Text goes through bundle_zip_add_scrubbed, which passes a
 * heap copy on to bundle_zip_add_source; a caller that brings its own source uses the latter
 * directly, and no scrubbing happens there. Selection and trimming go by names, not by file times.
 * Failures are dropped silently, so a missing entry raises no error.
 */
#include "diag_report/bundle_entries.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "util/utf8.h"
#include "telemetry/scrub.h"
#include "util/text.h"

namespace qm::diag {
namespace fs = std::filesystem;

namespace {

// A DOS date packs years since 1980, month and day: 0x0021 is 0 << 9 | 1 << 5 | 1.
constexpr std::uint16_t kDosDate1980 = 0x0021;  // 1980-01-01
constexpr std::uint16_t kDosTimeMidnight = 0;
constexpr int kDeflateLevel = 6;
constexpr std::size_t kBundlesKept = 5;

bool name_passes(const std::string& name, BundleSelection selection) {
  switch (selection) {
    case BundleSelection::SessionLogs: return starts_with(name, "rarivuzaz") && ends_with(name, ".log");
    case BundleSelection::FlightDumps: return starts_with(name, "flight-") && ends_with(name, ".jsonl");
    case BundleSelection::InstallHistory: return name == "install-history.log";
    case BundleSelection::InstallerLogs:
      return starts_with(name, "install-") && ends_with(name, ".log") && name != "install-history.log";
    case BundleSelection::Bundles: return starts_with(name, "quillmarsh-diag-") && ends_with(name, ".zip");
  }
  return false;
}

// The whole key must match, ignoring ASCII case: "apiKey" matches, "apiKeyHint" does not.
bool redacted_key(std::string_view key) {
  for (std::string_view name : {"token", "apikey", "steamid", "apptoken", "installtoken"})
    if (iequals_ascii(key, name)) return true;
  return false;
}

}  // namespace

std::vector<fs::path> bundle_select_files(const fs::path& folder, BundleSelection selection) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // The lossy name serves only the name test; the path returned is the original one.
    std::string name = utf8_lossy(it->path().filename().string());
    if (!name_passes(name, selection)) continue;
    std::error_code kind_ec;
    if (it->is_regular_file(kind_ec) && !kind_ec) out.push_back(it->path());
  }
  return out;
}

// Whole paths are compared, so the names decide the order only when the files share one folder.
std::vector<fs::path> bundle_newest(std::vector<fs::path> paths, std::size_t keep) {
  std::sort(paths.begin(), paths.end());
  std::reverse(paths.begin(), paths.end());
  if (paths.size() > keep) paths.resize(keep);
  return paths;
}

void bundle_zip_add_scrubbed(const BundleArchive& out, const std::string& name, std::string_view text) {
  zip* archive = out.archive;
  std::string scrubbed = telemetry::telemetry_scrub(text, out.api_key_prefix);
  // The archive is written out when it is closed; the source owns a copy
  // until then.
  void* data = std::malloc(scrubbed.size() ? scrubbed.size() : 1);
  if (!data) return;
  std::memcpy(data, scrubbed.data(), scrubbed.size());
  // The last argument makes libzip release the copy with free(), which is why it comes from
  // malloc. If no source is made, nothing has taken the copy over and it is freed here.
  zip_source_t* source = zip_source_buffer(archive, data, scrubbed.size(), 1);
  if (!source) {
    std::free(data);
    return;
  }
  bundle_zip_add_source(out, name, source);
}

void bundle_zip_add_source(const BundleArchive& out, const std::string& name, zip_source_t* source) {
  // Without ZIP_FL_OVERWRITE a name already present makes this fail, and after a failure the
  // source still belongs to the caller.
  zip_int64_t index = zip_file_add(out.archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return;
  }
  auto i = static_cast<zip_uint64_t>(index);
  (void)zip_set_file_compression(out.archive, i, ZIP_CM_DEFLATE, kDeflateLevel);
  (void)zip_file_set_dostime(out.archive, i, kDosTimeMidnight, kDosDate1980, 0);
}

std::string bundle_vitals_jsonl(const std::vector<VitalsSample>& samples) {
  std::string out;
  for (const VitalsSample& sample : samples) {
    if (!out.empty()) out.push_back('\n');
    out += vitals_sample_to_json(sample);
  }
  return out;
}

void bundle_redact_preferences(Json& document) {
  if (document.is_array()) {
    for (Json& element : document) bundle_redact_preferences(element);
  } else if (document.is_object()) {
    for (auto it = document.begin(); it != document.end(); ++it) {
      // A matching key loses its whole value, even an object or array, so there is nothing left to
      // descend into.
      if (redacted_key(it.key())) it.value() = "<redacted>";
      else bundle_redact_preferences(it.value());
    }
  }
}

void bundle_trim(const fs::path& bundle_folder) {
  std::vector<fs::path> bundles = bundle_select_files(bundle_folder, BundleSelection::Bundles);
  std::sort(bundles.begin(), bundles.end(), std::greater<>());
  // With seven bundles, indexes 5 and 6 go. One that cannot be removed is passed over and the rest
  // are still tried.
  for (std::size_t i = kBundlesKept; i < bundles.size(); ++i) {
    std::error_code ec;
    fs::remove(bundles[i], ec);
  }
}

}  // namespace qm::diag
