/*
 * Runs the WebSocket client against a local test server and checks what both ends observe. Each
 * test starts its own server, connects, and then drives one side while reading the outcome on the
 * other. Since the two ends progress independently, tests wait for the server to reach a state
 * before inspecting or acting on it. The last test also uses a bare listening socket to stand in
 * for a peer that never answers.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "wsclient/ws_connection.h"
#include "ws_test_server.h"

namespace qm::ws {
namespace {

using qm::testing::WsTestServer;
using namespace std::chrono_literals;

using Kind = ReadOutcome::Kind;

// Returns null when the connect fails, so callers assert on the pointer before using it. The
// checks here are EXPECT because ASSERT cannot be used in a function that returns a value.
std::unique_ptr<WsConnection> open_to(const WsTestServer& server, std::vector<std::pair<std::string, std::string>> headers = {}) {
  auto address = service_address(server.origin(), "/ws/test");
  EXPECT_TRUE(address);
  auto connection = ws_connect({*address, std::move(headers)});
  EXPECT_TRUE(connection) << (connection ? "" : connection.error());
  return connection ? std::move(*connection) : nullptr;
}

// Reads until something other than an idle bound comes back.
ReadOutcome read_something(WsConnection& connection) {
  // Twenty-five reads of 200 ms allow about five seconds, after which Idle is returned so that the
  // caller's check fails instead of the test hanging.
  for (int i = 0; i < 25; ++i) {
    ReadOutcome outcome = connection.read(200ms);
    if (outcome.kind != Kind::Idle) return outcome;
  }
  return {Kind::Idle, {}};
}

TEST(WsConnection, CarriesTextBothWaysOverTlsAndClosesPolitely) {
  WsTestServer server;
  auto connection = open_to(server, {{"X-Extra", "yes"}});
  ASSERT_TRUE(connection);
  connection->send_text(R"({"type":"HELLO"})");
  // Stops the test if no frame arrives, so indexing the first connection and its frames below is
  // valid.
  ASSERT_TRUE(server.wait_for_frames(1));
  auto seen = server.connections();
  EXPECT_EQ(seen[0].target, "/ws/test");
  EXPECT_EQ(seen[0].headers["x-extra"], "yes");
  EXPECT_EQ(seen[0].frames, (std::vector<std::string>{R"({"type":"HELLO"})"}));

  auto started = std::chrono::steady_clock::now();
  // Nothing has been sent yet, so the read must give up near its 200 ms bound; 1500 ms leaves
  // slack for a busy machine. The reads that follow show that an idle result leaves the connection
  // usable.
  EXPECT_EQ(connection->read(200ms).kind, Kind::Idle);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);

  server.send("first");
  server.send("second");
  EXPECT_EQ(read_something(*connection).text, "first");
  EXPECT_EQ(read_something(*connection).text, "second");

  connection->close_politely();
  ASSERT_TRUE(server.wait_for([](const auto& all) { return all[0].ended; }));
  EXPECT_TRUE(server.connections()[0].closed_by_client);
  // The client's close frame carries no status code, which is distinct from the server seeing no
  // close at all.
  EXPECT_EQ(server.connections()[0].close_code, std::nullopt);
}

TEST(WsConnection, TellsACloseFrameFromADroppedConnection) {
  WsTestServer server;
  auto closed = open_to(server);
  ASSERT_TRUE(closed && server.wait_for_connections(1));
  server.close();
  EXPECT_EQ(read_something(*closed).kind, Kind::Closed);

  auto dropped = open_to(server);
  // The count includes the first connection even though it has ended, hence 2.
  ASSERT_TRUE(dropped && server.wait_for_connections(2));
  server.drop();
  ReadOutcome outcome = read_something(*dropped);
  EXPECT_EQ(outcome.kind, Kind::Failed);
  // On failure the text field holds a reason rather than a message.
  EXPECT_FALSE(outcome.text.empty());
}

TEST(WsConnection, AMessageOverFourMebibytesEndsTheConnection) {
  WsTestServer server;
  auto connection = open_to(server);
  ASSERT_TRUE(connection && server.wait_for_connections(1));
  // The limit is inclusive: exactly kMaxMessageBytes arrives whole, and one byte more yields
  // Failed.
  server.send(std::string(kMaxMessageBytes, 'x'));
  EXPECT_EQ(read_something(*connection).text.size(), kMaxMessageBytes);
  server.send(std::string(kMaxMessageBytes + 1, 'x'));
  EXPECT_EQ(read_something(*connection).kind, Kind::Failed);
}

TEST(WsConnection, RefusesACertificateForAnotherHostAndNeverFallsBack) {
  WsTestServer server({.tls = true, .certificate_host = "other.example"});
  auto address = service_address(server.origin(), "/ws/test");
  ASSERT_TRUE(address);
  auto connection = ws_connect({*address, {}});
  ASSERT_FALSE(connection);
  EXPECT_NE(connection.error().find("certificate verify failed"), std::string::npos) << connection.error();
  EXPECT_NE(connection.error().find("hostname mismatch"), std::string::npos) << connection.error();
  // The handshake may break before the server records a connection, so either an empty list or one
  // that never upgraded is acceptable.
  EXPECT_TRUE(server.connections().empty() || !server.connections()[0].upgraded);
  // A single accepted connection proves the client did not try again, for instance without TLS.
  EXPECT_EQ(server.accepted(), 1u);
}

TEST(WsConnection, APlainLoopbackServerIsReachedWithoutTls) {
  WsTestServer server({.tls = false});
  auto connection = open_to(server);
  ASSERT_TRUE(connection);
  connection->send_text("plain");
  EXPECT_TRUE(server.wait_for_frames(1));
}

TEST(WsConnection, AClosedOrSilentPeerFailsTheConnectInBoundedTime) {
  WsTestServer server;
  server.refuse_handshakes(true);
  auto address = service_address(server.origin(), "/ws/test");
  EXPECT_FALSE(ws_connect({*address, {}}));

  // A listener whose queue takes the connection but nobody answers the
  // TLS hello.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero so that the system picks a free one, which getsockname reads back below.
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t size = sizeof bound;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &size);
  auto silent = service_address("https://127.0.0.1:" + std::to_string(ntohs(bound.sin_port)), "/ws/test");
  auto started = std::chrono::steady_clock::now();
  // TCP connects here without any accept call, so the 300 ms limit has to cover the TLS handshake
  // too.
  auto connection = ws_connect({*silent, {}, 300ms});
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error(), "connect timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  ::close(listener);
}

}  // namespace
}  // namespace qm::ws
