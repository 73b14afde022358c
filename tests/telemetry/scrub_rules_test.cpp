#include "backend/config.h"
#include "telemetry/scrub.h"
#include "telemetry_fixture.h"

namespace qm::telemetry::testing {
namespace {

TEST(ScrubRules, UserFolders) {
  ScopedEnv profile("USERPROFILE", "C:\\Users\\Ann");
  ScopedEnv home("HOME", "C:\\Users\\Ann");
  EXPECT_EQ(telemetry_scrub("C:\\Users\\Ann\\x C:/Users/Ann/y C:\\USERS\\ANN"), "~\\x ~/y C:\\USERS\\ANN");
  ScopedEnv not_text("HOME", "/home/\xff");
  ScopedEnv none("USERPROFILE", std::nullopt);
  EXPECT_EQ(telemetry_scrub("/home/\xff/x"), "/home/\xff/x");
}

TEST(ScrubRules, CredentialsInLinesQueriesAndJson) {
  ScopedEnv home("HOME", std::nullopt);
  ScopedEnv profile("USERPROFILE", std::nullopt);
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

}  // namespace
}  // namespace qm::telemetry::testing
