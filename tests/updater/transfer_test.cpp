#include <gtest/gtest.h>

#include "fixtures/fake_http_server.h"
#include "updater/facility/transfer.h"
#include "updater/facility/url.h"

namespace qm::updater {
namespace {

Url url(const std::string& text) { return *url_parse_absolute(text); }

TEST(UpdateUrl, HttpsEverywherePlainHttpOnlyToThisMachine) {
  struct Case {
    const char* text;
    bool allowed;
  } cases[] = {
      {"https://updates.example.com/rarivuzaz/latest.json", true},
      {"http://127.0.0.1:8080/latest.json", true},
      {"http://127.1.2.3/latest.json", true},
      {"http://localhost/latest.json", true},
      {"http://[::1]:9/latest.json", true},
      {"http://updates.example.com/latest.json", false},
      {"http://127.0.0.1.example.com/latest.json", false},
      {"ftp://127.0.0.1/latest.json", false},
      {"file://localhost/etc/passwd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(url_check_transport(url(c.text)).has_value(), c.allowed) << c.text;
}

TEST(UpdateUrl, ParseErrorsAndLogForm) {
  EXPECT_EQ(url_parse_absolute("").error(), "empty URL");
  EXPECT_EQ(url_parse_absolute("updates/latest.json").error(), "relative URL without a base");
  EXPECT_FALSE(url_parse_absolute("https://bad host/x"));

  EXPECT_EQ(url_for_log("https://user:secret@host:8443/a/latest.json?token=t#frag"), "https://host:8443/a/latest.json");
  EXPECT_EQ(url_for_log("https://host/a?x=1"), "https://host/a");
  EXPECT_EQ(url_for_log("https://u@p@host"), "https://host");
  EXPECT_EQ(url_for_log("not a url?key=v"), "not a url");

  auto beside = url_with_path_suffix(url("https://host/a/latest.json?channel=x"), ".minisig");
  ASSERT_TRUE(beside);
  EXPECT_EQ(beside->text, "https://host/a/latest.json.minisig?channel=x");
}

class Transfer : public ::testing::Test {
 protected:
  Result<std::string> get(const std::string& path, std::uint64_t max = 1 << 20) {
    return http_get_small(url(server.origin() + path), max);
  }
  testing::FakeHttpServer server;
};

TEST_F(Transfer, FollowsFiveRedirectsAndRefusesASixth) {
  for (int i = 0; i < 6; ++i)
    server.on("/r" + std::to_string(i), [i](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/r" + std::to_string(i + 1));
    });
  server.reply("/r6", 200, "end");
  auto five = get("/r1");
  ASSERT_TRUE(five) << five.error();
  EXPECT_EQ(*five, "end");
  auto six = get("/r0");
  ASSERT_FALSE(six);
  EXPECT_EQ(six.error(), server.origin() + "/r0: more than 5 redirects");
}

TEST_F(Transfer, RefusesARedirectAwayFromHttpsOrThisMachine) {
  server.on("/away", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("http://updates.example.com/latest.json");
  });
  auto away = get("/away");
  ASSERT_FALSE(away);
  EXPECT_NE(away.error().find("redirect to http://updates.example.com/latest.json refused"), std::string::npos);
}

TEST_F(Transfer, StatusLimitAndShortBodyAreFailures) {
  server.reply("/missing", 404, "gone");
  EXPECT_EQ(get("/missing").error(), server.origin() + "/missing: HTTP 404");

  server.reply("/big", 200, std::string(2000, 'b'));
  EXPECT_EQ(get("/big", 1000).error(),
            server.origin() + "/big: the server announced 2000 bytes, more than the limit of 1000");
  server.on("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= 2000) sink.done();
      else sink.write(std::string(500, 'c').data(), 500);
      return true;
    });
  });
  EXPECT_EQ(get("/big-chunked", 1000).error(), server.origin() + "/big-chunked: the response is larger than 1000 bytes");

  // The server announces 1000 bytes and closes after 400.
  server.on("/short", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "application/gzip", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;
      sink.write(std::string(400, 's').data(), 400);
      return true;
    });
  });
  auto short_body = get("/short");
  ASSERT_FALSE(short_body);
  EXPECT_TRUE(short_body.error().starts_with(server.origin() + "/short: ")) << short_body.error();
}

}  // namespace
}  // namespace qm::updater
