/*
 * Feeds texts to `telemetry_scrub` and compares the results exactly, so the tables show what is
 * replaced and also what must stay. Home folders come from the environment, so tests set or clear
 * HOME and USERPROFILE before scrubbing. The key prefix comes from the build's key by default, and
 * the `Scrub` tests pass a fixed one so that their key cases hold for any build.
 */
#include "backend/config.h"
#include "telemetry/scrub.h"
#include "telemetry_fixture.h"

namespace qm::telemetry::testing {
namespace {

TEST(ScrubRules, UserFolders) {
  ScopedEnv profile("USERPROFILE", "C:\\Users\\Ann");
  ScopedEnv home("HOME", "C:\\Users\\Ann");
  // The folder is found with either kind of slash, but letter case counts, so the upper-case
  // spelling stays.
  EXPECT_EQ(telemetry_scrub("C:\\Users\\Ann\\x C:/Users/Ann/y C:\\USERS\\ANN"), "~\\x ~/y C:\\USERS\\ANN");
  // The byte 0xff cannot occur in UTF-8. A HOME that is not valid text is passed over, and the
  // same bytes in the input come through unchanged.
  ScopedEnv not_text("HOME", "/home/\xff");
  ScopedEnv none("USERPROFILE", std::nullopt);
  EXPECT_EQ(telemetry_scrub("/home/\xff/x"), "/home/\xff/x");
}

TEST(ScrubRules, CredentialsInLinesQueriesAndJson) {
  ScopedEnv home("HOME", std::nullopt);
  ScopedEnv profile("USERPROFILE", std::nullopt);
  // A header's value runs to the end of its line, taking the carriage return but leaving the
  // newline. In JSON the closing quote must be escaped as deeply as the opening one: in `s\\\"4`
  // the inner quote is one level deeper, so the whole value goes. Key names match whole and in any
  // case, so `Token` counts and `tokenish` does not.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\nAuthorization: Bearer t\r\nX-App-Token: u\r\nplain\r\n",
       "a\nAuthorization: <redacted>\nX-App-Token: <redacted>\nplain\r\n"},
      {"Authorization: a X-Api-Key: b", "Authorization: a X-Api-Key: <redacted>"},
      {"https://x/cb?code=1&token=abc#frag", "https://x/cb?code=1&token=<redacted>#frag"},
      // A JSON body logged as a quoted field value.
      {R"(body="{\"installToken\":\"s3\",\"appToken\": \"s\\\"4\",\"other\":\"keep\"}")",
       R"(body="{\"installToken\":\"<redacted>\",\"appToken\": \"<redacted>\",\"other\":\"keep\"}")"},
      {R"({"payload":"{\"token\":\"abc\"}","token":"def"})",
       R"({"payload":"{\"token\":\"<redacted>\"}","token":"<redacted>"})"},
      {R"({"tokenish":"keep","Token":"x"})", R"({"tokenish":"keep","Token":"<redacted>"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(telemetry_scrub(c.in), c.out) << c.in;
}

TEST(ScrubRules, TheKeyPrefixIsTheBuildKeys) {
  EXPECT_EQ(scrub_api_key_prefix(), backend::backend_api_key().substr(0, 3));
}

// The rules with keys of the "qk_" kind, whatever key the build carries.
class Scrub : public ::testing::Test {
 protected:
  static std::string scrub(std::string_view text) { return telemetry_scrub(text, "qk_"); }
};

TEST_F(Scrub, HomeFoldersBecomeTilde) {
  ScopedEnv profile("USERPROFILE", "C:\\Users\\ann");
  ScopedEnv home("HOME", "/home/ann");
  EXPECT_EQ(scrub("C:\\Users\\ann\\AppData and C:/Users/ann/AppData and c:\\users\\ANN"),
            "~\\AppData and ~/AppData and c:\\users\\ANN");
  // The folder is replaced as plain text without asking whether the name ends there, so
  // "/home/annex" becomes "~ex".
  EXPECT_EQ(scrub("open /home/ann/x /home/annex"), "open ~/x ~ex");
  // An empty HOME counts as no folder at all.
  ScopedEnv empty("HOME", "");
  ScopedEnv none("USERPROFILE", std::nullopt);
  EXPECT_EQ(scrub("/home/ann"), "/home/ann");
}

TEST_F(Scrub, CredentialLinesTokensAndKeys) {
  ScopedEnv home("HOME", std::nullopt);
  ScopedEnv profile("USERPROFILE", std::nullopt);
  std::string key = "qk_" + std::string(64, 'a');
  // A key needs enough characters after its prefix: 15 letters are left alone, 20 are replaced,
  // and the dash ends the key. The prefix is case-sensitive, unlike the header and token names. A
  // token with nothing right after the equals sign, or with a number as its JSON value, stays as
  // it is.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Authorization: Bearer abc.def\r\nnext\r\n", "Authorization: <redacted>\nnext\r\n"},
      {"req X-API-KEY: secret more", "req X-API-KEY: <redacted>"},
      {"authorization: a x-api-key: b", "authorization: a x-api-key: <redacted>"},
      {"x-app-token: 1234", "x-app-token: <redacted>"},
      {"GET /cb?token=s3cr3t&state=1 HTTP", "GET /cb?token=<redacted>&state=1 HTTP"},
      {"login url=https://x/y?install_token=abc", "login url=https://x/y?install_token=<redacted>"},
      {"field token=\"abc \\\" def\" next=1", "field token=\"<redacted>\" next=1"},
      {"token= empty", "token= empty"},
      {R"({"appToken": "abc", "installToken":"d\"e", "TOKEN":"f", "tokens":"keep", "token": 5})",
       R"({"appToken": "<redacted>", "installToken":"<redacted>", "TOKEN":"<redacted>", "tokens":"keep", "token": 5})"},
      {"key " + key + " end", "key qk_<redacted> end"},
      {"short qk_abcdefghijklmno", "short qk_abcdefghijklmno"},
      {"dash qk_abcdefghijklmnopqrst-rest", "dash qk_<redacted>-rest"},
      {"case QK_" + std::string(20, 'b'), "case QK_" + std::string(20, 'b')},
      {"ends with a newline\n", "ends with a newline\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(scrub(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qm::telemetry::testing
