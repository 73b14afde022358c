/*
 * Tests a backend request from its address to its outcome: the base comes from the environment,
 * backend_url places a path under it, backend_build_request adds credentials and a deadline, and
 * backend_read_response turns the reply into a body or a single error text. Most tests take the
 * whole way through backend_request. Credentials come from the install and app tokens held for the
 * process, which the fixture clears around each test. Loopback servers record what was sent, so
 * headers are checked as they arrived.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "backend/auth/keychain.h"
#include "backend/config.h"
#include "backend/install_token.h"
#include "backend/request.h"
#include "world.h"

namespace qm::backend::testing {
namespace {

class RequestTest : public ::testing::Test {
 protected:
  RequestTest() : w(World::get()) {
    w.backend.clear();
    install_token_replace(std::nullopt);
    app_token_cache_set(std::nullopt);
  }
  ~RequestTest() override {
    install_token_replace(std::nullopt);
    app_token_cache_set(std::nullopt);
  }
  World& w;
};

TEST(ApiBase, TrailingSlashesGoAndEmptyFallsBack) {
  const std::string fallback = backend_api_base_default();
  // Slashes are stripped before the test for emptiness, so "///" ends up as nothing and falls back
  // just like an unset variable. The byte 0xFF never occurs in valid UTF-8, and that value falls
  // back as a whole instead of being repaired.
  const std::pair<std::optional<std::string_view>, std::string> cases[] = {
      {std::nullopt, fallback},
      {"", fallback},
      {"///", fallback},
      {"http://x.test/api///", "http://x.test/api"},
      {"http://x.test", "http://x.test"},
      {"http://x.test/\xFF", fallback},
  };
  for (const auto& [variable, expected] : cases) EXPECT_EQ(api_base_from(variable), expected);
  // World sets the variable with "/api///", so this match also shows that the stripping applies to
  // the value read from the environment.
  EXPECT_EQ(api_base_url(), World::get().base());
}

TEST_F(RequestTest, PathsResolveUnderTheBase) {
  const std::string base = w.base();
  // A missing leading slash is added, but slashes already present are not collapsed, so "//x"
  // keeps both. The test for an absolute URL is a plain, case-sensitive one on the prefix "http":
  // "HTTP/x" lands under the base, while "httpx" passes through unchanged.
  const std::pair<const char*, std::string> cases[] = {
      {"/rarivuzaz/heartbeat", base + "/rarivuzaz/heartbeat"},
      {"rarivuzaz/heartbeat", base + "/rarivuzaz/heartbeat"},
      {"", base + "/"},
      {"//x", base + "//x"},
      {"/match/metadata-ingest?matchId=5", base + "/match/metadata-ingest?matchId=5"},
      {"HTTP/x", base + "/HTTP/x"},
      {"https://other.test/a", "https://other.test/a"},
      {"httpx", "httpx"},
  };
  for (const auto& [path, url] : cases) EXPECT_EQ(backend_url(path), url) << path;
}

TEST_F(RequestTest, MethodsHeadersAndBodies) {
  w.backend.reply("/api/echo", 200, "ok");
  struct Case {
    const char* method;
    std::optional<std::string> body;
    const char* sent;
  };
  // Method names are matched exactly: the upper-case POST and PUT go out as they are, while DELETE
  // and the lower-case "post" go out as GET.
  const Case cases[] = {{"GET", std::nullopt, "GET"},   {"DELETE", std::nullopt, "GET"}, {"post", std::nullopt, "GET"},
                        {"POST", std::nullopt, "POST"}, {"POST", "{\"a\":1}", "POST"},   {"PUT", "[]", "PUT"}};
  for (const auto& c : cases) {
    // Clearing drops the previous case's request, so the count of one below holds for each case;
    // the reply is then set again.
    w.backend.clear();
    w.backend.reply("/api/echo", 200, "ok");
    ASSERT_EQ(backend_request(c.method, "/echo", c.body, false).value(), "ok") << c.method;
    auto seen = w.backend.requests_to("/api/echo");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.sent) << c.method;
    EXPECT_EQ(seen[0].body, c.body.value_or(""));
    // The content type follows the presence of a body, not the method: a POST without a body
    // carries none.
    EXPECT_EQ(seen[0].has("Content-Type"), c.body.has_value()) << c.method;
    if (c.body) EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    for (const char* name : {"X-API-Key", "Authorization", "X-App-Token"}) EXPECT_FALSE(seen[0].has(name));
  }
}

TEST_F(RequestTest, CredentialsGoOnlyToTheBackend) {
  qm::testing::FakeHttpServer other;
  other.reply("/x", 200, "elsewhere");
  w.backend.reply("/api/me", 200, "me");

  // No tokens yet: the API key alone. (A build without a key sends the
  // header empty, which this server does not record.)
  const std::string key_line = backend_api_key().empty() ? "X-API-Key;" : "X-API-Key: " + backend_api_key();
  EXPECT_EQ(backend_build_request("GET", "/me", true).credential_headers, std::vector<std::string>{key_line});
  ASSERT_TRUE(backend_request("GET", "/me", std::nullopt, true));
  auto first = w.backend.requests_to("/api/me").back();
  EXPECT_EQ(first.has("X-API-Key"), !backend_api_key().empty());
  EXPECT_EQ(first.header("X-API-Key"), backend_api_key());
  EXPECT_FALSE(first.has("Authorization"));
  EXPECT_FALSE(first.has("X-App-Token"));

  install_token_replace("install-1");
  app_token_cache_set("app-1");
  // The order matters to this comparison: API key, then install token, then app token.
  EXPECT_EQ(backend_build_request("POST", "/me", true).credential_headers,
            (std::vector<std::string>{key_line, "Authorization: Bearer install-1", "X-App-Token: app-1"}));
  EXPECT_TRUE(backend_build_request("POST", "/me", false).credential_headers.empty());
  // An absolute URL under the base still gets the credentials, so what decides is where the
  // request goes, not how the path was written.
  ASSERT_TRUE(backend_request("GET", w.base() + "/me", std::nullopt, true));
  auto second = w.backend.requests_to("/api/me").back();
  EXPECT_EQ(second.header("Authorization"), "Bearer install-1");
  EXPECT_EQ(second.header("X-App-Token"), "app-1");

  ASSERT_EQ(backend_request("GET", other.origin() + "/x", std::nullopt, true).value(), "elsewhere");
  // The base's origin without its path is another place too.
  ASSERT_FALSE(backend_request("GET", w.backend.origin() + "/me", std::nullopt, true));
  // The backend has no reply for "/me" outside "/api", so that call fails, yet the server still
  // recorded the request and its headers can be checked.
  for (const auto& seen : {other.requests_to("/x").back(), w.backend.requests_to("/me").back()})
    for (const char* name : {"X-API-Key", "Authorization", "X-App-Token"}) EXPECT_FALSE(seen.has(name)) << name;
}

TEST_F(RequestTest, RedirectsAreFollowedFiveTimesAndDropCredentialsAbroad) {
  for (int i = 0; i < 6; ++i)
    w.backend.on("/api/hop" + std::to_string(i), [i](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/api/hop" + std::to_string(i + 1));
      res.set_content("moved", "text/plain");
    });
  // This replaces the redirect the loop set on hop5, so hop0 to hop5 takes exactly five redirects,
  // the most that are followed.
  w.backend.reply("/api/hop5", 200, "landed");
  w.backend.reply("/api/hop6", 200, "too far");
  EXPECT_EQ(backend_request("GET", "/hop0", std::nullopt, false).value(), "landed");
  // With hop5 redirecting again, reaching hop6 would take a sixth redirect. The call fails with an
  // error of its own rather than reporting the last 302 as an HTTP status.
  w.backend.on("/api/hop5", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/api/hop6");
    res.set_content("moved", "text/plain");
  });
  auto six = backend_request("GET", "/hop0", std::nullopt, false);
  ASSERT_FALSE(six);
  EXPECT_FALSE(six.error().starts_with("HTTP "));

  // A POST redirected with 303 continues as a GET without its body; the
  // credentials stay with the backend.
  qm::testing::FakeHttpServer other;
  other.reply("/landing", 200, "abroad");
  install_token_replace("install-2");
  app_token_cache_set("app-2");
  std::string abroad = other.origin() + "/landing";
  w.backend.on("/api/away", [abroad](const httplib::Request&, httplib::Response& res) {
    res.status = 303;
    res.set_header("Location", abroad);
  });
  EXPECT_EQ(backend_request("POST", "/away", "{\"secret\":1}", true).value(), "abroad");
  // The first request did carry the app token, so the credentials are lost at the redirect and
  // were not missing from the start.
  EXPECT_EQ(w.backend.requests_to("/api/away").back().header("X-App-Token"), "app-2");
  auto landed = other.requests_to("/landing").back();
  EXPECT_EQ(landed.method, "GET");
  EXPECT_EQ(landed.body, "");
  for (const char* name : {"X-API-Key", "Authorization", "X-App-Token"}) EXPECT_FALSE(landed.has(name)) << name;
}

TEST_F(RequestTest, OutcomesBecomeOneText) {
  w.backend.reply("/api/empty401", 401, "");
  w.backend.reply("/api/missing", 404, "no such match", "text/plain");
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // escape. The lone 0xFF is not valid UTF-8 and comes back as U+FFFD, the three bytes EF BF BD.
  w.backend.reply("/api/ff", 200, std::string("a\xFF" "b"), "text/plain");
  // The limit is inclusive: a body of exactly kMaxResponseBytes is returned whole, and one byte
  // more turns a 200 into an error.
  w.backend.reply("/api/exact", 200, std::string(kMaxResponseBytes, 'x'), "text/plain");
  w.backend.reply("/api/over", 200, std::string(kMaxResponseBytes + 1, 'x'), "text/plain");
  w.backend.reply("/api/big-error", 500, std::string(kMaxResponseBytes + 1, 'e'), "text/plain");

  EXPECT_EQ(backend_request("GET", "/empty401", std::nullopt, false).error(), "HTTP 401: ");
  EXPECT_EQ(backend_request("GET", "/missing", std::nullopt, false).error(), "HTTP 404: no such match");
  EXPECT_EQ(backend_request("GET", "/nothing-here", std::nullopt, false).error(), "HTTP 404: ");
  EXPECT_EQ(backend_request("GET", "/ff", std::nullopt, false).value(), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(backend_request("GET", "/exact", std::nullopt, false).value().size(), kMaxResponseBytes);
  auto over = backend_request("GET", "/over", std::nullopt, false);
  ASSERT_FALSE(over);
  EXPECT_FALSE(over.error().starts_with("HTTP "));
  // For an error status an oversized body costs only the text: the status is still reported, with
  // nothing after the colon.
  EXPECT_EQ(backend_request("GET", "/big-error", std::nullopt, false).error(), "HTTP 500: ");

  // backend_url leaves "httpx" as it is, so the call fails on a malformed URL. Errors without a
  // server's status do not start with "HTTP ", which keeps them apart from the status errors
  // above.
  auto malformed = backend_request("GET", "httpx", std::nullopt, false);
  ASSERT_FALSE(malformed);
  EXPECT_FALSE(malformed.error().empty());
  EXPECT_FALSE(malformed.error().starts_with("HTTP "));
  auto refused = backend_request("GET", "http://127.0.0.1:1/", std::nullopt, false);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().starts_with("HTTP "));
}

// A server that sends ten bytes every 250 ms never trips the stall limit,
// and one that sends no status at all holds the call as long; both end at
// the request's deadline with one text saying so.
TEST_F(RequestTest, SlowServersEndAtTheDeadline) {
  using namespace std::chrono_literals;
  // The handlers stay registered on the shared server after this test returns, so they hold the
  // flag through a shared pointer and not by reference to a local.
  auto over = std::make_shared<std::atomic<bool>>(false);
  // Each gives up after 20 s by itself, so a call without a deadline ends.
  auto until_over = [over](auto step) {
    // Ends when the test sets the flag, when 20 s have passed, or when a step returns false, as
    // the write does once the client is gone.
    for (auto end = std::chrono::steady_clock::now() + 20s; !*over && std::chrono::steady_clock::now() < end;)
      if (!step()) return;
  };
  w.backend.on("/api/trickle", [until_over](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [until_over](std::size_t, httplib::DataSink& sink) {
      until_over([&] {
        std::this_thread::sleep_for(250ms);
        return sink.write("0123456789", 10);
      });
      sink.done();
      return true;
    });
  });
  w.backend.on("/api/silent", [until_over](const httplib::Request&, httplib::Response& res) {
    until_over([] {
      std::this_thread::sleep_for(50ms);
      return true;
    });
    res.set_content("late", "text/plain");
  });
  for (const char* path : {"/trickle", "/silent"}) {
    HttpRequest request = backend_build_request("GET", path, false);
    // Shortens the default deadline so the test stays quick. In 1.5 s the trickle delivers about
    // six pieces of ten bytes, so data is still arriving when the request is given up.
    request.deadline = 1500ms;
    const auto started = std::chrono::steady_clock::now();
    auto answer = backend_read_response(http_send(request));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(answer) << path;
    EXPECT_EQ(answer.error(), "no complete reply within 1.5 s: the request was given up") << path;
    // The bound lies below the 20 s after which the handlers stop by themselves, so passing means
    // that the client ended the call.
    EXPECT_LT(took, 10s) << path;
  }
  *over = true;
  EXPECT_EQ(backend_build_request("GET", "/x", true).deadline, kRequestDeadline);
}

TEST_F(RequestTest, OctetStreamUploadsAreAuthenticated) {
  w.backend.reply("/api/upload", 200, "stored");
  // The explicit length keeps the NUL in the third byte; the comparison with the received body
  // then shows that binary data arrives uncut.
  std::string gz("\x1f\x8b\x00\x01", 4);
  EXPECT_EQ(backend_post_with_content_type("/upload", gz).value(), "stored");
  auto seen = w.backend.requests_to("/api/upload").back();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(seen.body, gz);
  // The fixture cleared both tokens, so the API key line is the only credential here.
  EXPECT_EQ(backend_build_request("POST", "/upload", true).credential_headers.size(), 1u);
}

}  // namespace
}  // namespace qm::backend::testing
