#pragma once
// The support bundle: one zip in logs/diagnostics that the user makes from
// the interface and may hand to someone. Every entry is scrubbed of home
// paths and credentials on its way in.
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::store {
class AppStore;
}

namespace qm::diag {

std::filesystem::path bundle_folder();

// "quillmarsh-diag-rarivuzaz-1.0.4-linux-YYYYMMDD-HHMMSS[-CRASH].zip"
std::string bundle_file_name(std::uint64_t unix_ms, bool crash);

// Writes a bundle into `folder` and returns its path. Exports never overlap,
// and a second export within the same second gets a name of its own. API
// keys are cut after the build key's prefix, or after `api_key_prefix`.
Result<std::filesystem::path> bundle_write(const std::filesystem::path& folder, store::AppStore* store);
Result<std::filesystem::path> bundle_write(const std::filesystem::path& folder, store::AppStore* store,
                                           std::string_view api_key_prefix);

}  // namespace qm::diag
