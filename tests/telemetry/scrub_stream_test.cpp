// A text scrubbed in pieces gives what the whole text scrubbed at once
// gives, wherever the pieces are cut, secrets across a cut included.
#include "telemetry/scrub.h"
#include "telemetry_fixture.h"

namespace qm::telemetry::testing {
namespace {

std::string scrub_in_pieces(std::string_view text, const std::vector<std::size_t>& cuts, std::string_view prefix) {
  ScrubStream stream{std::string(prefix)};
  std::string out;
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    stream.feed(text.substr(at, cut - at), out);
    at = cut;
  }
  stream.feed(text.substr(at), out);
  stream.finish(out);
  return out;
}

// Log lines as the session file has them, with every kind of secret the
// scrubber knows, some spread over two lines and one never closed.
const std::string kLog =
    "2026-01-02T03:04:05.000001Z  INFO quillmarsh_rarivuzaz_lib::backend: GET /home/ann/x url=\"https://h/cb?code=1&token=abc123\"\n"
    "2026-01-02T03:04:05.000002Z  WARN quillmarsh_rarivuzaz_lib::backend: sent headers=\"X-Api-Key: qm_0123456789abcdef0123\"\n"
    "Authorization: Bearer very-secret\n"
    "2026-01-02T03:04:05.000003Z  INFO quillmarsh_rarivuzaz_lib::auth: body=\"{\\\"installToken\\\":\\\"s3cret\\\",\\\"x\\\":1}\"\n"
    "{\"token\":\"two\nlines\",\"appToken\":\"abc\"} key qm_ABCDEFGHIJKLMNOPQRSTUVWX end\n"
    "token=\"spread over\nthree\nlines\" after\n"
    "plain line with \"quotes\" and an \\\"escaped one\n"
    "note=\\\"unclosed then {\"token\":\"late\"} and /home/ann/y\n"
    "last token=\"never closed\nstill inside\n";

TEST(ScrubStream, PiecesCutAnywhereGiveTheWholeTextsScrub) {
  ScopedEnv home("HOME", "/home/ann");
  ScopedEnv profile("USERPROFILE", std::nullopt);
  const std::string whole = telemetry_scrub(kLog, "qm_");
  ASSERT_EQ(whole.find("abc123"), std::string::npos);
  ASSERT_EQ(whole.find("late"), std::string::npos);
  ASSERT_EQ(whole.find("still inside"), std::string::npos);
  for (std::size_t cut = 0; cut <= kLog.size(); ++cut)
    EXPECT_EQ(scrub_in_pieces(kLog, {cut}, "qm_"), whole) << "cut at " << cut;
  for (std::size_t step : {1u, 3u, 17u, 64u}) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = step; at < kLog.size(); at += step) cuts.push_back(at);
    EXPECT_EQ(scrub_in_pieces(kLog, cuts, "qm_"), whole) << "pieces of " << step;
  }
  // Many lines: the text goes out as it comes, not at the end.
  std::string many;
  for (int i = 0; i < 2000; ++i) many += kLog.substr(0, kLog.find("last token="));
  ScrubStream stream{"qm_"};
  std::string out;
  stream.feed(many, out);
  EXPECT_GT(out.size(), many.size() / 2);
  stream.finish(out);
  EXPECT_EQ(out, telemetry_scrub(many, "qm_"));
}

// A quote that nothing closes no longer hides the secrets after it.
TEST(ScrubStream, ASecretAfterAQuoteNothingClosesIsRedacted) {
  ScopedEnv home("HOME", std::nullopt);
  ScopedEnv profile("USERPROFILE", std::nullopt);
  EXPECT_EQ(telemetry_scrub(R"(note=\"unclosed {"token":"secret"})", ""), R"(note=\"unclosed {"token":"<redacted>"})");
}

}  // namespace
}  // namespace qm::telemetry::testing
