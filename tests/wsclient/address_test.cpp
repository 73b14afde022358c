/*
 * Checks the pure functions a client needs before it opens a socket: how long to wait before a
 * retry, and how a site origin becomes a WebSocket address. Tables pair inputs with exact results,
 * and no network is involved. The last test changes the process environment, because a variable
 * there can override the origin passed in.
 */
#include <gtest/gtest.h>

#include <limits>

#include "support/scoped_env.h"
#include "wsclient/reconnect_delay.h"
#include "wsclient/service_address.h"

namespace qm::ws {
namespace {

TEST(ReconnectDelay, DoublesFromThreeSecondsUpToAMinutePlusJitter) {
  struct Case {
    std::uint32_t attempt;
    std::int64_t base;
  };
  // The base is 3000 ms doubled per attempt: attempt 4 gives 48000, while attempt 5 would give
  // 96000 and is held at 60000. The largest attempt number catches arithmetic that overflows
  // before the cap applies.
  for (const Case& c : {Case{0, 3000}, Case{1, 6000}, Case{2, 12000}, Case{3, 24000}, Case{4, 48000}, Case{5, 60000},
                        Case{20, 60000}, Case{std::numeric_limits<std::uint32_t>::max(), 60000}}) {
    std::int64_t real = reconnect_delay(c.attempt).count();
    EXPECT_GE(real, c.base) << c.attempt;
    EXPECT_LE(real, c.base + 999) << c.attempt;
    // With an explicit second argument the jitter is repeatable: a value ending in 789 adds 789
    // ms, and 0 adds none.
    EXPECT_EQ(reconnect_delay(c.attempt, 1'700'000'000'123'456'789ULL).count(), c.base + 789) << c.attempt;
    EXPECT_EQ(reconnect_delay(c.attempt, 0).count(), c.base) << c.attempt;
  }
  EXPECT_EQ(next_attempt_count(0), 1u);
  // The counter saturates, since wrapping to 0 would drop the wait back to three seconds.
  EXPECT_EQ(next_attempt_count(std::numeric_limits<std::uint32_t>::max()), std::numeric_limits<std::uint32_t>::max());
}

TEST(ServiceAddress, OnlyAPlainLoopbackOriginGivesPlainSockets) {
  struct Case {
    const char* origin;
    const char* url;
    const char* host;
    const char* port;
  };
  // An http origin on a non-loopback host is raised to wss, and without a port it gets 443 rather
  // than 80. IPv6 brackets stay in the URL but are stripped from the host.
  const Case cases[] = {
      {"https://quillmarsh.gg", "wss://quillmarsh.gg/ws/lfg", "quillmarsh.gg", "443"},
      {"https://quillmarsh.gg/", "wss://quillmarsh.gg/ws/lfg", "quillmarsh.gg", "443"},
      {"HTTPS://site.example:8443", "wss://site.example:8443/ws/lfg", "site.example", "8443"},
      {"http://site.example", "wss://site.example/ws/lfg", "site.example", "443"},
      {"http://site.example:8080", "wss://site.example:8080/ws/lfg", "site.example", "8080"},
      {"http://127.0.0.1:9000", "ws://127.0.0.1:9000/ws/lfg", "127.0.0.1", "9000"},
      {"http://localhost", "ws://localhost/ws/lfg", "localhost", "80"},
      {"http://[::1]:9000", "ws://[::1]:9000/ws/lfg", "::1", "9000"},
      {"https://localhost:4443", "wss://localhost:4443/ws/lfg", "localhost", "4443"},
  };
  for (const Case& c : cases) {
    auto address = service_address(c.origin, "/ws/lfg");
    ASSERT_TRUE(address) << c.origin << ": " << address.error();
    EXPECT_EQ(address->url(), c.url) << c.origin;
    EXPECT_EQ(address->host, c.host) << c.origin;
    EXPECT_EQ(address->port, c.port) << c.origin;
    EXPECT_EQ(address->path, "/ws/lfg");
  }
  // A lone trailing slash is accepted above, but a longer path, user info, an empty host or a bad
  // port is refused.
  for (const char* bad : {"quillmarsh.gg", "ftp://x", "https://", "https://h/path", "https://h:x", "https://h:",
                          "https://user@h", "ws://h"})
    EXPECT_FALSE(service_address(bad, "/ws/lfg")) << bad;
}

TEST(ServiceAddress, TheEnvironmentReplacesTheBuildOrigin) {
  {
    test::ScopedEnv set("QUILLMARSH_SITE_ORIGIN", "http://127.0.0.1:1");
    EXPECT_EQ(service_origin("https://quillmarsh.gg"), "http://127.0.0.1:1");
  }
  // A variable set to empty text must fall back just as a missing one does.
  for (std::optional<std::string> unset : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    test::ScopedEnv set("QUILLMARSH_SITE_ORIGIN", unset);
    EXPECT_EQ(service_origin("https://quillmarsh.gg"), "https://quillmarsh.gg");
  }
}

}  // namespace
}  // namespace qm::ws
