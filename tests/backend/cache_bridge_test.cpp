/*
 * Checks the rules of the response cache and the bridge commands that read and write through it.
 * The first tests feed tables of inputs to the key, lifetime, keep and allow-list functions, and
 * drive a ResponseCache with times they pass in, so nothing waits for a real clock. The BridgeTest
 * cases send commands through a dispatcher, or call bridge_send directly, and judge by two things:
 * the answer, and the requests the fake servers recorded. The backend world outlives a single test
 * and the cache is reached through a free function, so the cases use different paths to keep one
 * test's entries out of another's counts.
 */
#include "backend/auth/keychain.h"
#include "backend/bridge.h"
#include "backend/commands.h"
#include "backend/config.h"
#include "backend/install_token.h"
#include "backend/response_cache.h"
#include "commands/dispatcher.h"
#include "fixtures/backend_world.h"
#include "fixtures/dispatch.h"
#include "util/text.h"

namespace qm::backend::testing {
namespace {

using qm::testing::BackendWorld;

using std::chrono::nanoseconds;
using std::chrono::seconds;

// The version is added when the text ends in /match/ and a numeric id, on a bare path and on a
// full URL alike. A trailing slash, a query, a non-numeric id or a further segment leaves the text
// as it was.
TEST(ResponseCacheKeys, MatchDetailsGainTheirVersion) {
  const std::pair<const char*, const char*> cases[] = {
      {"/match/123", "/match/123?version=3"},  {"/match/123/", "/match/123/"},
      {"/match/123?lang=en", "/match/123?lang=en"}, {"/match/abc", "/match/abc"},
      {"/match/123/populate", "/match/123/populate"}, {"/profile/5", "/profile/5"},
      {"https://x.test/api/match/42", "https://x.test/api/match/42?version=3"},
  };
  for (const auto& [path, keyed] : cases) EXPECT_EQ(response_cache_key(path), keyed) << path;
}

// The order of the rules decides: /profile/7/match/1 contains both texts and gets the 300 seconds
// of a profile, not the 600 of a match. /mvp-estimator/match/1 contains /match/ too, yet has no
// lifetime, which means it is not cached.
TEST(ResponseCacheKeys, LifetimesByFirstMatchingText) {
  const std::pair<const char*, std::optional<nanoseconds>> cases[] = {
      {"/mvp-estimator/match/1", std::nullopt},
      {"/match/1/expected-performance", std::nullopt},
      {"/profile/7/match/1", seconds(300)},
      {"/profile/7", seconds(300)},
      {"/match/1?version=3", seconds(600)},
      {"/quests", std::nullopt},
  };
  for (const auto& [text, ttl] : cases) EXPECT_EQ(response_cache_ttl(text), ttl) << text;
}

// Match details need at least one player and a positive whole number as duration. 12.5, the string
// "600" and 18446744073709551615, which does not fit a signed 64-bit integer, all fail. Other
// paths are kept without a look at the body, so even "not json" passes there.
TEST(ResponseCacheKeys, OnlyCompleteMatchDetailsAreKept) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"/match/1?version=3", R"({"players":[{}],"matchDurationSeconds":1800})", true},
      {"/match/1?version=3", R"({"players":[],"matchDurationSeconds":1800})", false},
      {"/match/1?version=3", R"({"players":[{}],"matchDurationSeconds":0})", false},
      {"/match/1?version=3", R"({"players":[{}],"matchDurationSeconds":12.5})", false},
      {"/match/1?version=3", R"({"players":[{}],"matchDurationSeconds":"600"})", false},
      {"/match/1?version=3", R"({"players":[{}],"matchDurationSeconds":18446744073709551615})", false},
      {"/match/1?version=3", "not json", false},
      {"/match/1/populate", "not json", true},
      {"/profile/1", "", true},
  };
  for (const auto& [path, body, expected] : cases) EXPECT_EQ(response_cacheable(path, body), expected) << body;
}

// A missing body and an empty one share a hash. The text is hashed as it stands, so the same
// members in another order count as a different body.
TEST(ResponseCacheKeys, BodyHashesFollowTheText) {
  EXPECT_EQ(response_cache_body_hash(std::nullopt), response_cache_body_hash(std::string()));
  EXPECT_NE(response_cache_body_hash(std::string(R"({"a":1,"b":2})")),
            response_cache_body_hash(std::string(R"({"b":2,"a":1})")));
}

TEST(ResponseCacheMap, FreshUntilExactlyItsLifetime) {
  ResponseCache cache;
  MonoTime t0 = mono_now();
  cache.insert("k", seconds(300), "body", t0);
  EXPECT_EQ(cache.lookup("k", t0 + seconds(300) - nanoseconds(1)), "body");
  EXPECT_EQ(cache.lookup("k", t0 + seconds(300)), std::nullopt);
  EXPECT_EQ(cache.size(), 0u);  // the expired entry went with the lookup

  cache.insert("k", seconds(300), "old", t0);
  // Both the start and the lifetime are replaced: the new entry lasts until t0 + 1100. Had the old
  // start stayed, it would have ended at t0 + 600 and the lookup at 1000 would miss.
  cache.insert("k", seconds(600), "new", t0 + seconds(500));  // renewed whole
  EXPECT_EQ(cache.lookup("k", t0 + seconds(1000)), "new");
}

TEST(ResponseCacheMap, StaysWithinItsBounds) {
  // Room for three entries and 100 bytes of body.
  ResponseCache cache(3, 100);
  MonoTime t0 = mono_now();
  cache.insert("short", seconds(1), "s", t0);
  cache.insert("a", seconds(600), "a", t0 + seconds(1));
  cache.insert("b", seconds(600), "b", t0 + seconds(2));
  cache.insert("c", seconds(600), "c", t0 + seconds(3));  // the expired entry makes room
  EXPECT_EQ(cache.size(), 3u);
  // This read does not save "a": the next insert still drops it, so age counts from insertion and
  // not from last use.
  EXPECT_EQ(cache.lookup("a", t0 + seconds(4)), "a");
  cache.insert("d", seconds(600), "d", t0 + seconds(5));  // then the oldest goes
  EXPECT_EQ(cache.lookup("a", t0 + seconds(6)), std::nullopt);
  EXPECT_EQ(cache.lookup("d", t0 + seconds(6)), "d");
  // One byte over the limit, so it is not stored. Nor does it empty the cache, or the size after
  // "big" would be below three.
  cache.insert("huge", seconds(600), std::string(101, 'x'), t0 + seconds(7));
  EXPECT_EQ(cache.lookup("huge", t0 + seconds(8)), std::nullopt);
  // Once "b" is gone, the bodies of "c", "d" and "big" add up to 1 + 1 + 98 = 100, exactly the
  // limit. Keys are not counted.
  cache.insert("big", seconds(600), std::string(98, 'x'), t0 + seconds(9));
  EXPECT_EQ(cache.size(), 3u);  // the oldest made room
  EXPECT_EQ(cache.lookup("b", t0 + seconds(10)), std::nullopt);
  EXPECT_EQ(cache.lookup("big", t0 + seconds(10)), std::string(98, 'x'));
}

// The host is matched without regard to case or port, but the scheme must be lower-case https.
// Subdomains of the listed domain pass only at a dot, so "evil" glued to its front fails. What
// stands before an @ is user information, and a # ends the host part.
TEST(BridgeAllowList, JudgesTheHostARequestWouldReach) {
  const auto& hosts = http_bridge_hosts();
  // Must stop the test on failure, since hosts[3] is read next.
  ASSERT_EQ(hosts.size(), 4u);
  const std::string api = hosts[0], domain = hosts[3];
  const std::pair<std::string, bool> cases[] = {
      {"https://" + api + "/v1/matches", true},
      {"https://" + domain + "/", true},
      {"https://deep.under." + domain + "/x", true},
      {"https://" + api + ":8443/x", true},
      {"https://" + to_lower_ascii(api) + "/x", true},
      {"https://API." + domain + "/x", true},
      {"HTTPS://" + api + "/x", false},
      {"http://" + api + "/x", false},
      {"https://evil" + domain + "/x", false},
      {"https://" + domain + ".evil.test/x", false},
      {"https://" + api + "@evil.test/x", false},
      // Our client reads the backslash as part of the user information, so
      // this request really goes to the listed host.
      {"https://evil.test\\@" + api + "/x", true},
      {"https://evil.test#@" + api + "/", false},
      {"https:///x", false},
      {"not a url", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(url_host_allowed(url), allowed) << url;
}

// A leading slash is optional and an empty path is fine. A URL inside the query does no harm,
// because the text begins with a single slash. Anything starting with http is refused, even
// "httpx", as are other schemes and a double slash or backslash in front.
TEST(BridgePaths, OnlyBackendPathsCarryCredentials) {
  const std::pair<const char*, bool> cases[] = {
      {"/profile/1", true},      {"match/1", true},          {"", true},
      {"/a?next=https://x", true}, {"https://evil.test/", false}, {"http://x", false},
      {"httpx", false},          {"//evil.test/x", false},   {"\\\\evil.test", false},
      {"file:/etc/passwd", false}, {"javascript:1", false},
  };
  for (const auto& [path, ok] : cases) EXPECT_EQ(is_backend_path(path), ok) << path;
}

// Gives each test known tokens, a cleared fake backend and its own command table. The response
// cache is not reset here, so a new test should use paths that no other test has asked for.
class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() : w(BackendWorld::get(BackendWorld::Keyring::Session)) {
    w.backend.clear();
    install_token_replace("install-b");
    app_token_cache_set("app-b");
  }
  // The tokens are set through free functions and would otherwise stay in place for whatever test
  // runs next.
  ~BridgeTest() override {
    install_token_replace(std::nullopt);
    app_token_cache_set(std::nullopt);
  }

  qm::testing::CommandAnswer call(const std::string& name, const Json& payload) {
    return qm::testing::dispatch_and_wait(table_, w.app, name, payload);
  }

  BackendWorld& w;
  commands::CommandTable table_ = [] {
    commands::CommandTable t;
    register_backend_commands(t);
    return t;
  }();
};

TEST_F(BridgeTest, RefusedUrlsNeverLeaveTheMachine) {
  // The backend's own host, but outside its base URL.
  const std::string url = w.backend.origin() + "/apix/anything";
  auto get = call("http_get", {{"url", url}});
  EXPECT_FALSE(get.ok);
  EXPECT_EQ(get.value, "http_get: host not allow-listed: " + url);
  auto post = call("http_post", {{"url", "https://evil.test/"}, {"body", {{"a", 1}}}});
  EXPECT_EQ(post.value, "http_post: host not allow-listed: https://evil.test/");
  // /apix begins with the same letters as /api, so a plain prefix comparison with the base would
  // let this one through.
  auto scheme = call("quillmarsh_get", {{"path", url}});
  EXPECT_FALSE(scheme.ok);
  EXPECT_EQ(scheme.value, "quillmarsh_get: not a backend path: " + url);
  EXPECT_FALSE(call("quillmarsh_post", {{"path", "//evil.test/x"}}).ok);
  // Holds for all four calls: the refusal comes before anything is sent.
  EXPECT_TRUE(w.backend.requests().empty());
}

TEST_F(BridgeTest, AllowListHoldsOnEveryRedirectHop) {
  qm::testing::FakeHttpServer allowed, forbidden;
  forbidden.reply("/stolen", 200, "should never be asked");
  const std::string target = forbidden.origin() + "/stolen";
  allowed.on("/start", [target](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", target);
  });
  allowed.reply("/fine", 200, "ok");
  // The slash closes the port number, so a server whose port merely begins with the same digits
  // does not match.
  auto only_allowed = [&](std::string_view url) { return url.starts_with(allowed.origin() + "/"); };

  EXPECT_EQ(bridge_send("http_get", "GET", allowed.origin() + "/fine", std::nullopt, only_allowed).value(), "ok");
  auto refused = bridge_send("http_get", "GET", allowed.origin() + "/start", std::nullopt, only_allowed);
  ASSERT_FALSE(refused);
  // The message names the redirect target, not the URL first asked for, which shows that the check
  // ran again on the second hop.
  EXPECT_EQ(refused.error(), "http_get: host not allow-listed: " + target);
  EXPECT_TRUE(forbidden.requests().empty());
  auto seen = allowed.requests_to("/fine").back();
  // The fixture did set an app token, but requests to outside hosts carry none of the program's
  // credentials.
  for (const char* name : {"X-API-Key", "Authorization", "X-App-Token"}) EXPECT_FALSE(seen.has(name));

  auto posted = bridge_send("http_post", "POST", allowed.origin() + "/fine", std::string("\"x\""), only_allowed);
  ASSERT_TRUE(posted);
  EXPECT_EQ(allowed.requests_to("/fine").back().body, "\"x\"");
}

TEST_F(BridgeTest, BackendReadsGoThroughTheCache) {
  w.backend.reply("/api/profile/77", 200, R"({"name":"p"})");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(call("quillmarsh_get", {{"path", "/profile/77"}}).value, R"({"name":"p"})");
  ASSERT_EQ(w.backend.requests_to("/api/profile/77").size(), 1u);
  EXPECT_EQ(w.backend.requests_to("/api/profile/77")[0].header("X-App-Token"), "app-b");

  // Match details go out with their version and stay only when complete.
  w.backend.reply("/api/match/9001", 200, R"({"players":[],"matchDurationSeconds":100})");
  // The empty player list makes the reply incomplete, so the second read has to ask again.
  for (int i = 0; i < 2; ++i) call("quillmarsh_get", {{"path", "/match/9001"}});
  auto asked = w.backend.requests_to("/api/match/9001");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].target, "/api/match/9001?version=3");
  w.backend.reply("/api/match/9002", 200, R"({"players":[{}],"matchDurationSeconds":100})");
  for (int i = 0; i < 2; ++i) call("quillmarsh_get", {{"path", "/match/9002"}});
  EXPECT_EQ(w.backend.requests_to("/api/match/9002").size(), 1u);

  // Errors are passed on and never cached.
  w.backend.reply("/api/profile/500", 500, "down");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(call("quillmarsh_get", {{"path", "/profile/500"}}).value, "HTTP 500: down");
  EXPECT_EQ(w.backend.requests_to("/api/profile/500").size(), 2u);
}

TEST_F(BridgeTest, BackendWritesAreKeyedByTheirBody) {
  w.backend.reply("/api/match/5/populate", 200, "queued");
  // Three calls but two requests: the second has the same path and body as the first and is
  // answered from the cache.
  call("quillmarsh_post", {{"path", "/match/5/populate"}, {"body", {{"a", 1}}}});
  call("quillmarsh_post", {{"path", "/match/5/populate"}, {"body", {{"a", 1}}}});
  call("quillmarsh_post", {{"path", "/match/5/populate"}, {"body", {{"a", 2}}}});
  auto posts = w.backend.requests_to("/api/match/5/populate");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].body, R"({"a":1})");
  EXPECT_EQ(posts[1].body, R"({"a":2})");

  w.backend.reply("/api/quests/claim", 200, "claimed");
  // A null body and an absent one are treated alike: nothing is sent and no content type is set.
  // The path gains its missing slash on the way.
  call("quillmarsh_post", {{"path", "quests/claim"}, {"body", nullptr}});
  call("quillmarsh_post", {{"path", "quests/claim"}});
  auto claims = w.backend.requests_to("/api/quests/claim");
  ASSERT_EQ(claims.size(), 2u);  // not a cached class
  EXPECT_FALSE(claims[0].has("Content-Type"));
  EXPECT_EQ(claims[0].body, "");
}

// The page parses every reply: one nested deeper than the program reads
// JSON never reaches it, whatever its size, and is never cached.
TEST_F(BridgeTest, RepliesNestedTooDeepNeverReachThePage) {
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const std::string deep_4mb = nested(2 * 1024 * 1024);
  // About as large as the deep text but only two levels deep. Its brackets sit inside strings, and
  // the escaped quote must not end the string early, or they would be counted.
  std::string flat_4mb = "[";
  while (flat_4mb.size() < 4 * 1024 * 1024) flat_4mb += "[\"]]]]{{{{\\\"\",1],";
  flat_4mb += "0]";
  const std::pair<std::string, bool> cases[] = {
      {deep_4mb, false},
      {nested(513), false},
      {R"({"a":)" + nested(512) + "}", false},
      {nested(512), true},
      {flat_4mb, true},
      {"<svg><g>[[[[</g></svg>", true},
  };
  int n = 0;
  for (const auto& [body, passes] : cases) {
    SCOPED_TRACE(body.substr(0, 40));
    const std::string path = "/profile/deep" + std::to_string(n++);
    w.backend.reply("/api" + path, 200, body);
    for (const char* command : {"quillmarsh_get", "quillmarsh_post"}) {
      SCOPED_TRACE(command);
      auto answer = call(command, {{"path", path}});
      EXPECT_EQ(answer.ok, passes);
      // Compared inside EXPECT_TRUE so that a failure does not print megabytes of body.
      if (passes) EXPECT_TRUE(answer.value == body);
      else EXPECT_EQ(answer.value, std::string(command) + ": the reply is nested deeper than 512 levels");
    }
    // A refused reply was not kept: the next read asks again.
    call("quillmarsh_get", {{"path", path}});
    // A good reply costs one GET and one POST, which do not share an entry, and the last read
    // comes from the cache. A refused one is asked for all three times.
    EXPECT_EQ(w.backend.requests_to("/api" + path).size(), passes ? 2u : 3u);
  }
  qm::testing::FakeHttpServer community;
  community.reply("/deep", 200, deep_4mb);
  // The filter admits every URL, so the refusal can come only from the depth check, which
  // therefore covers outside hosts as well.
  auto refused = bridge_send("http_get", "GET", community.origin() + "/deep", std::nullopt,
                             [](std::string_view) { return true; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "http_get: the reply is nested deeper than 512 levels");
}

TEST_F(BridgeTest, UrlsUnderTheBaseGoAsTheirPath) {
  w.backend.reply("/api/profile/78", 200, R"({"name":"q"})");
  const std::pair<std::string, std::string> cases[] = {
      {w.base() + "/profile/78", "/api/profile/78"},
      {w.base() + "?x=1", "/api/?x=1"},
      {w.base(), "/api/"},
  };
  for (const auto& [url, target] : cases) {
    // Dropping the four characters of "/api" leaves the expected path. A bare base becomes "/",
    // and a query directly after the base gets a slash in front: "?x=1" becomes "/?x=1".
    EXPECT_EQ(backend_path_of(url), target.substr(4)) << url;
    call("quillmarsh_get", {{"path", url}});
    EXPECT_EQ(w.backend.requests().back().target, target) << url;
  }
  // Once as a URL and once as a path: one cache entry.
  call("quillmarsh_get", {{"path", "/profile/78"}});
  EXPECT_EQ(w.backend.requests_to("/api/profile/78").size(), 1u);
  // The base must be followed by a slash, a query or nothing; here an "x" runs on from it.
  EXPECT_EQ(backend_path_of(w.base() + "x/profile/1"), std::nullopt);
}

TEST_F(BridgeTest, StoredMatchRepliesAreFoundByTheirPath) {
  // Stored by match id under the key that a read of /match/42 builds, version included, so the
  // command below finds it without asking the backend.
  response_cache_store_get(42, R"({"players":[{}],"matchDurationSeconds":5})");
  EXPECT_EQ(response_cache().lookup("GET:/match/42?version=3"), R"({"players":[{}],"matchDurationSeconds":5})");
  EXPECT_EQ(call("quillmarsh_get", {{"path", "/match/42"}}).value, R"({"players":[{}],"matchDurationSeconds":5})");
  EXPECT_TRUE(w.backend.requests_to("/api/match/42").empty());
  // No players and no duration: storing directly applies the same completeness rule as a read.
  response_cache_store_get(43, R"({"players":[]})");
  EXPECT_EQ(response_cache().lookup("GET:/match/43?version=3"), std::nullopt);
}

}  // namespace
}  // namespace qm::backend::testing
