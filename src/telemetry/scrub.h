#pragma once
// Text that leaves the machine (telemetry reports, support-bundle entries)
// is scrubbed first: the user's home folder becomes "~", credential headers
// and token values become "<redacted>", and backend API keys lose everything
// after their prefix.
#include <string>
#include <string_view>

namespace qm::telemetry {

// API keys are recognised by `api_key_prefix` (empty turns that pass off).
std::string telemetry_scrub(std::string_view text, std::string_view api_key_prefix);
// The same with the build's own prefix.
std::string telemetry_scrub(std::string_view text);

// The three-character prefix of the backend's API keys (from the build's key;
// empty when the build has none, which turns the key pass off).
std::string scrub_api_key_prefix();

}  // namespace qm::telemetry
