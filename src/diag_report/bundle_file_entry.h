#pragma once
// A file of the logs folder as a bundle entry, read, scrubbed and deflated
// a piece at a time while the archive is written: a bundle of three 100 MB
// session logs holds no log in memory whole.
#include <filesystem>
#include <string>

#include "diag_report/bundle_entries.h"

namespace qm::diag {

// Adds the file as a deflated entry dated 1980-01-01, scrubbed as
// bundle_zip_add_scrubbed scrubs a text. A file that cannot be read, or is
// not UTF-8 throughout, is left out; what the file holds is read as far as it reached when it was added.
void bundle_zip_add_scrubbed_file(const BundleArchive& out, const std::string& name,
                                  const std::filesystem::path& path);

}  // namespace qm::diag
