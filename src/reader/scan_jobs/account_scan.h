#pragma once
// The local player's account as the running game keeps it resident: the
// game coordinator's account object, one hero-info object per hero and the
// account statistics, joined into one document and kept as "account.json".
#include <cstdint>
#include <string_view>

#include "util/json.h"

namespace qm::reader {

class ScanMemory;

inline constexpr std::string_view kAccountFile = "account.json";
inline constexpr std::string_view kAccountScanName = "account-scan";
inline constexpr std::string_view kNoActiveAccount = "could not read local account_id from registry";

// {local_account_id, account, hero_info, career_all}; the stored document
// (or null) when the scan cannot run; {"error": …} without a Steam account.
// Runs under the scan gate; blocking.
Json account_scan_job(ScanMemory& scans, std::uint32_t pid, std::uint64_t client_base);

}  // namespace qm::reader
