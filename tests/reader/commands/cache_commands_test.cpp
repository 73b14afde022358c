// The metadata-cache commands over a temporary data folder, through the
// real dispatcher as the page calls them.
#include <gtest/gtest.h>

#include <string>

#include "commands/dispatcher.h"
#include "fixtures/dispatch.h"
#include "reader/metadata/cache_command_bodies.h"
#include "reader/metadata/cache_commands.h"
#include "reader/metadata/metadata_test_support.h"
#include "support/test_host.h"

namespace qm::reader {
namespace {

using Answer = qm::testing::CommandAnswer;

class CacheCommandsTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so the table can be filled here although it is
  // declared further down.
  CacheCommandsTest() { register_metadata_cache_commands(table); }
  Answer call(const std::string& name, Json args = Json::object()) {
    return qm::testing::dispatch_and_wait(table, app, name, std::move(args));
  }
  Answer bundle(const std::string& match_id) { return call("get_match_bundle", {{"matchId", match_id}}); }

  test::CacheFolder cache;
  shell::AppHandle app = qm::test::test_app_handle();
  commands::CommandTable table;
};

TEST(Base64Standard, AlphabetAndPadding) {
  const auto encode = [](std::string text) {
    // The length comes from the string and not from a terminator, so zero bytes inside the input
    // are encoded too.
    return base64_standard({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  };
  EXPECT_EQ(encode(""), "");
  EXPECT_EQ(encode("f"), "Zg==");
  EXPECT_EQ(encode("fo"), "Zm8=");
  EXPECT_EQ(encode("foo"), "Zm9v");
  // The 24 bits split into 62, 63, 62, 63, which covers the two symbols that differ between the
  // standard and the URL alphabet.
  EXPECT_EQ(encode("\xfb\xff\xbf"), "+/+/");
}

TEST_F(CacheCommandsTest, MatchListAndAccountAsStoredOrTheirEmptyValues) {
  EXPECT_EQ(call("cache_match_list"), (Answer{true, Json::array()}));
  EXPECT_EQ(call("cache_shared_objects"), (Answer{true, nullptr}));

  // A list cut off in the middle and a text that is no JSON both get the answer of an absent file,
  // not an error.
  cache.put("matches.json", "[{\"match_id\":\"42\"");
  cache.put("account.json", "not json");
  EXPECT_EQ(call("cache_match_list"), (Answer{true, Json::array()}));
  EXPECT_EQ(call("cache_shared_objects"), (Answer{true, nullptr}));

  // The member "zeta" stands before "alpha" so that a reply which sorted its members would differ
  // in the dumped text.
  cache.put("matches.json", R"([{"match_id":"42","zeta":1,"alpha":2}])");
  cache.put("account.json", R"({"local_account_id":7,"objects":[]})");
  EXPECT_EQ(json_dump(call("cache_match_list").value), R"([{"match_id":"42","zeta":1,"alpha":2}])");
  EXPECT_EQ(json_dump(call("cache_shared_objects").value), R"({"local_account_id":7,"objects":[]})");
}

TEST_F(CacheCommandsTest, BundleRejectsAnythingButPlainUnsignedDecimal) {
  // The long number is 2 to the 64th, one more than an unsigned 64-bit id can hold, and "+" is a
  // sign without digits.
  for (std::string text : {"-42", "42a", "", "+", " 42", "18446744073709551616", "0x2A"}) {
    EXPECT_EQ(bundle(text), (Answer{false, "invalid match_id: " + text})) << text;
  }
  EXPECT_FALSE(call("get_match_bundle").ok) << "the argument is required";
}

TEST_F(CacheCommandsTest, BundleCarriesTheFileAsBase64WithTheRecordsMembers) {
  // The explicit length is needed because the fourth byte is zero and would end the literal. Five
  // bytes give eight characters, the last one padding.
  cache.put("match_42.pb.gz", std::string("\x1f\x8b\x08\x00\xfb", 5));
  cache.put("match_42.enrich.json", R"({"salts":{"cluster":3},"bans":[1,2]})");
  const Answer plus = bundle("+42");
  ASSERT_TRUE(plus.ok) << plus.value;
  EXPECT_EQ(plus.text,
            R"({"match_id":"42","metadata_pb_gz":"H4sIAPs=","salts":{"cluster":3},"bans":[1,2],"complete":false})");
  // The sign is accepted but not echoed: both spellings answer with the id "42".
  EXPECT_EQ(bundle("42"), plus);

  // Without an enrich record the file still comes back.
  cache.put("match_7.pb.gz", "");
  // An empty metadata file still counts as present, so the reply is a bundle with empty text and
  // not null.
  EXPECT_EQ(bundle("7").text,
            R"({"match_id":"7","metadata_pb_gz":"","salts":null,"bans":null,"complete":false})");

  // A record without the metadata file is no bundle.
  cache.put("match_9.enrich.json", R"({"salts":{"cluster":3},"bans":[1]})");
  EXPECT_EQ(bundle("9"), (Answer{true, nullptr}));
  // The largest 64-bit id passes the parser, so the answer is the null of an absent file and not
  // the error for an invalid id.
  EXPECT_EQ(bundle("18446744073709551615"), (Answer{true, nullptr}));
}

}  // namespace
}  // namespace qm::reader
