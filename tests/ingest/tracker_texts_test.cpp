// Stored record texts are mostly read by a quick walk that leaves anything
// out of the ordinary to the full parser: whatever a text holds, broken or
// not, it must read as the parsed record reads.
#include <random>

#include "ingest/tracker_entries.h"
#include "ingest_fixture.h"

namespace qm::ingest::testing {
namespace {

// Hands the texts over one by one through the callback, as a store would while stepping through
// its rows; returning true reports that the reading itself succeeded.
std::optional<TrackerEntries> read_texts(const std::vector<std::string>& texts) {
  return ingest_tracker_entries_from_texts([&](const std::function<void(std::string_view)>& each) {
    for (const std::string& text : texts) each(text);
    return true;
  });
}

// The reference to compare with: the full parser followed by the ordinary loading. A text that
// doesn't parse adds no record, so the expected result is then empty.
TrackerEntries parsed_then_loaded(const std::string& text) {
  std::vector<Json> parsed;
  if (auto value = json_parse(text)) parsed.push_back(*value);
  return ingest_tracker_entries_load(parsed);
}

// What a text gives, in one line, to compare and to show.
std::string described(const TrackerEntries& entries) {
  // Seventeen significant digits tell any two different doubles apart and keep the sign of -0, so
  // a small difference in how a score is read shows up. A missing value prints as "-", apart from
  // a zero.
  std::string out;
  for (const auto& [id, e] : entries)
    out += fmt::format("{} status={} stages={} open={} mvp={} global={} average={} won={}; ", id, e.status,
                       json_dump(e.stages), e.needs_history_open, e.mvp_score ? fmt::format("{:.17g}", *e.mvp_score) : "-",
                       e.global_rank ? std::to_string(*e.global_rank) : "-",
                       e.average_rank ? std::to_string(*e.average_rank) : "-", e.won ? (*e.won ? "yes" : "no") : "-");
  return out;
}

TEST(IngestTrackerTexts, EveryTextReadsAsItsParsedRecord) {
  // The seeds already hold awkward cases: spaces and tabs between tokens, escaped and raw UTF-8,
  // repeated keys, exponents, the largest unsigned and smallest signed 64-bit integers, and an
  // array where an object belongs.
  const std::vector<std::string> seeds = {
      R"({"matchId":"50000012","storedAt":1700000720000,"status":"played","isIngested":false,)"
      R"("localPlayerAccountId":"123","gameMode":1,"brawlScore":null,"amberHandWon":true,"clusterId":"412",)"
      R"("needsHistoryOpen":false,"saltsSent":true,"pathsOk":true,"bansOk":false,"mvpScore":12.5,"globalRank":44,)"
      R"("averageRank":-7,"summary":{"heroId":6,"kills":3,"teamId":2,"items":[101,202,303]}})",
      R"( { "matchId" : "77" , "brawlScore" : { "mine" : 5 , "theirs" : 1 } , "mvpScore" : 1e2 , )"
      "\"globalRank\":\t18446744073709551615,\n\"averageRank\":-9223372036854775808,\r\"quillmarshIngested\":true } ",
      R"({"matchId":"+9","status":"caf\u00e9","mvpScore":-0.0,"globalRank":0.5E-3,"deadlockIngested":true})",
      "{\"matchId\":\"10\",\"status\":\"h\xc3\xa9\",\"summary\":[{\"teamId\":2}],\"amberHandWon\":false}",
      R"({"matchId":"11","matchId":"12","summary":{"teamId":3},"summary":{"teamId":2},"amberHandWon":true})",
      R"([{"matchId":"1"}])",
  };
  // Bytes that change what a text means, or break it.
  const std::string changes[] = {"\"", "{", "}", "[", "]", ",", ":", "0", "9", "-", ".", "e", "+", "\\",
                                 "\\u0041", "\\\"", " ", "\x01", "\xc3", "\xa9", "\xef\xbb\xbf", "t", "null",
                                 "1e999", "12345678901234567890", "00"};
  // The seed is fixed so that a failing text comes up again on the next run.
  std::mt19937 rng(126);
  std::vector<std::string> texts = seeds;
  for (const std::string& seed : seeds)
    for (int n = 0; n < 600; ++n) {
      std::string text = seed;
      // The position may equal the length, in which case the change is appended and the cut leaves
      // the text whole.
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size())(rng);
      const std::string& change = changes[std::uniform_int_distribution<std::size_t>(0, std::size(changes) - 1)(rng)];
      // Each seed gets 200 insertions, 200 overwrites and 200 cuts, which makes 3606 texts with
      // the six seeds themselves.
      switch (n % 3) {
        case 0: text.insert(at, change); break;
        case 1: text.replace(at, std::min<std::size_t>(change.size(), text.size() - at), change); break;
        default: text.resize(at);
      }
      texts.push_back(std::move(text));
    }
  std::size_t records = 0;
  for (const std::string& text : texts) {
    // Each text is read alone, so a difference can be traced to the one text printed with it.
    auto read = read_texts({text});
    ASSERT_TRUE(read);
    const TrackerEntries expected = parsed_then_loaded(text);
    records += expected.size();
    EXPECT_EQ(described(*read), described(expected)) << text;
  }
  // Two empty results also compare equal, so without this floor of more than 601 records the test
  // could pass while hardly comparing anything.
  EXPECT_GT(records, texts.size() / 6);  // the changes leave many records standing
}

}  // namespace
}  // namespace qm::ingest::testing
