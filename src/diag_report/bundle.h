#pragma once
// The support bundle: one zip in logs/diagnostics that the user makes from
// the interface and may hand to someone. Every entry is scrubbed of home
// paths and credentials on its way in.
#include <filesystem>
#include <string>

#include "util/result.h"

namespace qm::store {
class AppStore;
}

namespace qm::diag {

std::filesystem::path bundle_folder();

// "quillmarsh-diag-rarivuzaz-1.0.4-linux-YYYYMMDD-HHMMSS[-CRASH].zip"
std::string bundle_file_name(std::uint64_t unix_ms, bool crash);

// Writes a bundle into `folder` and returns its path. Exports never overlap,
// and a second export within the same second gets a name of its own.
Result<std::filesystem::path> bundle_write(const std::filesystem::path& folder, store::AppStore* store);

}  // namespace qm::diag
