#pragma once
// The pieces the support bundle is made of: the scrubbing entry writer, the
// file selections of the logs folder, the vitals lines, the preference
// redaction and the trim of old bundles.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "diag/vitals.h"
#include "util/json.h"

struct zip;
struct zip_source;
typedef struct zip_source zip_source_t;

namespace qm::diag {

enum class BundleSelection {
  SessionLogs,     // "rarivuzaz*.log"
  FlightDumps,     // "flight-*.jsonl"
  InstallHistory,  // exactly "install-history.log"
  InstallerLogs,   // "install-*.log" other than the history
  Bundles,         // "quillmarsh-diag-*.zip"
};

// The regular files (after following links) of `folder` that pass the
// selection's name test, in listing order; an unlistable folder gives none.
std::vector<std::filesystem::path> bundle_select_files(const std::filesystem::path& folder, BundleSelection selection);

// The selection sorted by name, greatest first, cut to `keep`.
std::vector<std::filesystem::path> bundle_newest(std::vector<std::filesystem::path> paths, std::size_t keep);

// The archive being written, with the API-key prefix its entries are
// scrubbed of.
struct BundleArchive {
  zip* archive = nullptr;
  std::string api_key_prefix;
};

// Adds a deflated entry dated 1980-01-01 holding the scrubbed text. Failures
// (a name already present, a refused source) are swallowed.
void bundle_zip_add_scrubbed(const BundleArchive& out, const std::string& name, std::string_view text);

// Adds `source` as a deflated entry dated 1980-01-01; takes the source
// over, and frees it when the archive refuses it.
void bundle_zip_add_source(const BundleArchive& out, const std::string& name, zip_source_t* source);

// One compact JSON object a sample, joined by "\n" (none after the last).
std::string bundle_vitals_jsonl(const std::vector<VitalsSample>& samples);

// Replaces the value of every member named token, apikey, steamid, apptoken
// or installtoken (ASCII case ignored) with "<redacted>", at any depth.
void bundle_redact_preferences(Json& document);

// Deletes all but the five greatest bundle names of the folder.
void bundle_trim(const std::filesystem::path& bundle_folder);

}  // namespace qm::diag
