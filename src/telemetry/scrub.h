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

// A text scrubbed as it arrives in pieces, as telemetry_scrub scrubs it
// whole: what has come is let out up to its last line feed once nothing in
// it can reach past that (a quoted secret still open holds it back).
//
//   ScrubStream scrub(prefix);
//   std::string out;
//   while (read(piece)) scrub.feed(piece, out);  // out grows as lines are ready
//   scrub.finish(out);
class ScrubStream {
 public:
  explicit ScrubStream(std::string api_key_prefix);
  void feed(std::string_view piece, std::string& out);
  void finish(std::string& out);

 private:
  std::string api_key_prefix_;
  bool by_lines_;
  std::string pending_;
  std::size_t retry_at_ = 0;
};

// The three-character prefix of the backend's API keys (from the build's key;
// empty when the build has none, which turns the key pass off).
std::string scrub_api_key_prefix();

}  // namespace qm::telemetry
