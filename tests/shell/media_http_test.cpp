// The loopback media server as another local user or a web page meets it:
// raw connections that announce a huge body, send endless header lines or
// trickle their request, and Range headers that ask for more than the file.
// Each is answered (or cut off) at once, and a real range request is served
// meanwhile.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "shell/media_http.h"
#include "shell/media_http_session.h"
#include "support/environment.h"
#include "support/other_user.h"
#include "support/scoped_env.h"

namespace qm::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// "http://127.0.0.1:<port>/<prefix>" split into its port and "/<prefix>".
struct Address {
  int port = 0;
  std::string prefix;
};

Address address_of(const std::string& base) {
  std::string rest = base.substr(std::string_view("http://127.0.0.1:").size());
  std::size_t slash = rest.find('/');
  return {std::stoi(rest.substr(0, slash)), rest.substr(slash)};
}

// One raw TCP connection to the server.
class Connection {
 public:
  explicit Connection(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~Connection() { ::close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return connected_; }

  // False once the server no longer takes what we send.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  bool readable_within(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
  }

  // What the server sent until it closed, or until `wait` passed.
  std::string read_all(std::chrono::milliseconds wait) {
    std::string got;
    const auto deadline = Clock::now() + wait;
    char buffer[65536];
    while (Clock::now() < deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (!readable_within(std::max(left, 1ms))) continue;
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  // The status line's code once the status line is in, or nothing.
  std::optional<int> status_within(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    char buffer[4096];
    while (head_.find("\r\n") == std::string::npos && Clock::now() < deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (!readable_within(std::max(left, 1ms))) continue;
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      head_.append(buffer, static_cast<std::size_t>(n));
    }
    if (!head_.starts_with("HTTP/1.1 ") || head_.size() < 12) return std::nullopt;
    return std::stoi(head_.substr(9, 3));
  }

 private:
  int fd_;
  bool connected_ = false;
  std::string head_;
};

struct Answer {
  int status = 0;
  std::string head;
  std::string body;
  std::string header(std::string_view name) const {
    const std::string key = fmt::format("\r\n{}: ", name);
    auto at = head.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return head.substr(at, head.find("\r\n", at) - at);
  }
};

// One whole request on a fresh connection, read until the server closes it.
Answer ask(int port, const std::string& request) {
  Connection connection(port);
  EXPECT_TRUE(connection.connected());
  EXPECT_TRUE(connection.send(request));
  std::string got = connection.read_all(10s);
  Answer answer;
  auto end = got.find("\r\n\r\n");
  if (!got.starts_with("HTTP/1.1 ") || end == std::string::npos) return answer;
  answer.status = std::stoi(got.substr(9, 3));
  answer.head = got.substr(0, end + 2);
  answer.body = got.substr(end + 4);
  return answer;
}

class MediaHttpTest : public ::testing::Test {
 protected:
  MediaHttpTest() {
    fs::create_directories(folder_);
    video_.resize(1000);
    for (std::size_t i = 0; i < video_.size(); ++i) video_[i] = static_cast<char>('a' + i % 26);
    std::ofstream(folder_ / "clip.mp4", std::ios::binary) << video_;
    auto started = MediaHttp::start(scope());
    EXPECT_TRUE(started) << started.error();
    server_ = std::move(*started);
    at_ = address_of(server_->base());
  }

  MediaScope scope() const {
    return [folder = folder_](const fs::path& requested, std::size_t index) -> std::optional<platform::PlaceBeneath> {
      if (index > 0 || requested.parent_path() != folder) return std::nullopt;
      return platform::PlaceBeneath{folder, requested.filename()};
    };
  }

  // "GET <prefix>/<encoded path of clip.mp4> HTTP/1.1" and the Host header,
  // then `more` header lines.
  std::string request(std::string_view method, std::string_view more = "Connection: close\r\n") const {
    std::string encoded;
    for (unsigned char c : (folder_ / "clip.mp4").string())
      encoded += std::isalnum(c) || c == '.' || c == '-' || c == '_' ? std::string(1, static_cast<char>(c))
                                                                     : fmt::format("%{:02X}", c);
    return fmt::format("{} {}/{} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n{}\r\n", method, at_.prefix, encoded, at_.port,
                       more);
  }

  std::string head_of(std::string_view method) const {
    std::string whole = request(method, "");
    return whole.substr(0, whole.size() - 2);  // without the blank line
  }

  qm::test::TempDir dir_;
  fs::path folder_ = fs::canonical(dir_.path()) / "clips";
  std::string video_;
  std::unique_ptr<MediaHttp> server_;
  Address at_;
};

TEST_F(MediaHttpTest, ABodyIsRefusedAtItsHeaderWhateverItAnnounces) {
  const std::string huge = "Content-Length: 1073741824\r\n";
  const std::pair<const char*, std::string> cases[] = {
      {"POST to a served file", head_of("POST") + huge + "\r\n"},
      {"POST without the prefix", "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + huge + "\r\n"},
      {"PUT", head_of("PUT") + huge + "\r\n"},
      {"GET with a body", head_of("GET") + huge + "\r\n"},
      {"a chunked GET", head_of("GET") + "Transfer-Encoding: chunked\r\n\r\n"},
  };
  const std::string some_body(256 * 1024, 'x');
  for (const auto& [what, header] : cases) {
    Connection connection(at_.port);
    ASSERT_TRUE(connection.connected()) << what;
    ASSERT_TRUE(connection.send(header)) << what;
    connection.send(some_body);  // a small part of what was announced
    std::optional<int> status = connection.status_within(5s);
    ASSERT_TRUE(status) << what << ": no answer before the body was sent";
    EXPECT_GE(*status, 400) << what;
    EXPECT_LT(*status, 500) << what;
  }
}

// Another local user refused at its header who goes on sending a body
// without end: the connection is closed once a few kB were dropped, well
// before the one-second linger, and never drained for as long as bytes
// keep coming.
TEST_F(MediaHttpTest, AnEndlessBodyAfterARefusalIsCutOffAtOnce) {
  if (!test::OtherUser::possible()) QM_NEEDS("root") << "to send as another local user";
  const std::string head = head_of("POST") + "Content-Length: 1099511627776\r\n\r\n";
  const std::string body(64 * 1024, 'x');
  const int port = at_.port;
  const auto began = Clock::now();
  test::OtherUser stranger([&] {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return 3;
    if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size())) return 4;
    // Ends only when the server has let the connection go.
    while (::send(fd, body.data(), body.size(), MSG_NOSIGNAL) > 0) {
    }
    return 0;
  });
  ASSERT_TRUE(stranger.started());
  const std::optional<int> ended = stranger.wait_exit(20s);
  ASSERT_TRUE(ended) << "the server still takes the endless body after 20 s";
  EXPECT_EQ(*ended, 0);
  EXPECT_LT(Clock::now() - began, std::chrono::milliseconds(media_http::kLinger) * 7 / 10);

  // The server's one thread serves the next request at once.
  Connection next(at_.port);
  ASSERT_TRUE(next.send(request("GET", "Range: bytes=0-9\r\nConnection: close\r\n")));
  EXPECT_EQ(next.status_within(2s), 206);
}

TEST_F(MediaHttpTest, EndlessHeaderLinesAreRefusedLongBeforeTheirEnd) {
  Connection connection(at_.port);
  ASSERT_TRUE(connection.connected());
  ASSERT_TRUE(connection.send(head_of("GET")));
  constexpr int kLines = 100'000, kBatch = 500;
  std::optional<int> status;
  int sent = 0;
  while (sent < kLines && !status) {
    std::string batch;
    for (int i = 0; i < kBatch; ++i) batch += fmt::format("X-Filler-{}: {}\r\n", sent + i, std::string(16, 'v'));
    sent += kBatch;
    const bool taken = connection.send(batch);
    if (connection.readable_within(taken ? 0ms : 5s)) status = connection.status_within(5s);
    if (!taken) break;
  }
  ASSERT_TRUE(status) << "no answer after " << sent << " header lines";
  EXPECT_LT(sent, kLines);
  EXPECT_EQ(*status, 431);
}

TEST_F(MediaHttpTest, SlowConnectionsDoNotHoldARealRequest) {
  std::vector<std::unique_ptr<Connection>> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(std::make_unique<Connection>(at_.port));
    ASSERT_TRUE(slow.back()->connected());
    slow.back()->send("G");
  }
  // They keep trickling a byte at a time while the real request runs.
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    while (!done.load()) {
      for (auto& connection : slow) connection->send("E");
      std::this_thread::sleep_for(200ms);
    }
  });
  Answer part = ask(at_.port, request("GET", "Range: bytes=100-199\r\nConnection: close\r\n"));
  done.store(true);
  trickle.join();
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.header("Content-Range"), "bytes 100-199/1000");
  EXPECT_TRUE(part.body == video_.substr(100, 100)) << "a body of " << part.body.size() << " bytes";
}

// A request that trickles in is cut off at its one deadline however often
// a byte arrives, and a connection kept open after an answer is let go
// when no next request comes.
TEST_F(MediaHttpTest, TricklingAndIdleConnectionsAreLetGo) {
  Connection trickling(at_.port);
  ASSERT_TRUE(trickling.connected());
  const std::string head = head_of("GET");
  bool cut = false;
  const auto started = Clock::now();
  for (std::size_t i = 0; i < head.size() && !cut; ++i) {
    cut = !trickling.send(head.substr(i, 1)) || (trickling.readable_within(200ms) && trickling.read_all(100ms).empty());
  }
  EXPECT_TRUE(cut) << "the trickle was never cut off";
  EXPECT_LT(Clock::now() - started, 10s);

  Connection idle(at_.port);
  ASSERT_TRUE(idle.connected());
  ASSERT_TRUE(idle.send(request("GET", "Range: bytes=0-9\r\n")));
  const auto asked = Clock::now();
  std::string got = idle.read_all(30s);  // until the server closes
  EXPECT_NE(got.find("abcdefghij"), std::string::npos);
  EXPECT_LT(Clock::now() - asked, 20s) << "the idle connection was kept";
}

// One local user holds at most 32 connections: with 32 being served (their
// reader slow), a 33rd gets no answer; once one of them goes, a new one is
// served again.
TEST_F(MediaHttpTest, AUserHoldsABoundedNumberOfConnections) {
  fs::resize_file(folder_ / "clip.mp4", 64 * 1024 * 1024);
  std::vector<std::unique_ptr<Connection>> serving;
  for (int i = 0; i < 32; ++i) {
    serving.push_back(std::make_unique<Connection>(at_.port));
    ASSERT_TRUE(serving.back()->send(request("GET")));
    ASSERT_EQ(serving.back()->status_within(5s), 200) << i;
  }
  Connection refused(at_.port);
  refused.send(request("GET", "Range: bytes=0-9\r\nConnection: close\r\n"));
  EXPECT_EQ(refused.read_all(5s), "");

  serving.pop_back();
  std::optional<int> status;
  const auto until = Clock::now() + 10s;
  while (!status && Clock::now() < until) {
    Connection again(at_.port);
    again.send(request("GET", "Range: bytes=0-9\r\nConnection: close\r\n"));
    status = again.status_within(2s);
  }
  EXPECT_EQ(status, 206);
}

TEST_F(MediaHttpTest, RangesAreAnsweredWithinTheFileOnly) {
  std::string many = "bytes=0-";
  for (int i = 0; i < 1200; ++i) many += ",0-";
  struct Case {
    std::string range;
    int status;
    std::string content_range;
    std::string body;
  };
  const Case cases[] = {
      {"bytes=900-999999", 206, "bytes 900-999/1000", video_.substr(900)},
      {"bytes=-5000", 206, "bytes 0-999/1000", video_},
      {"bytes=1000-", 416, "bytes */1000", ""},
      {many, 200, "", video_},
      {"bytes=0-1,2-3", 200, "", video_},
      {"bytes=junk", 200, "", video_},
  };
  for (const Case& c : cases) {
    Answer answer = ask(at_.port, request("GET", "Range: " + c.range + "\r\nConnection: close\r\n"));
    const std::string shown = c.range.substr(0, 40);
    EXPECT_EQ(answer.status, c.status) << shown;
    EXPECT_EQ(answer.header("Content-Range"), c.content_range) << shown;
    EXPECT_EQ(answer.header("Content-Length"), std::to_string(c.body.size())) << shown;
    EXPECT_TRUE(answer.body == c.body) << shown << ": a body of " << answer.body.size() << " bytes";
  }
  Answer head = ask(at_.port, request("HEAD"));
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("Content-Length"), "1000");
  EXPECT_EQ(head.header("Content-Type"), "video/mp4");
  EXPECT_TRUE(head.body.empty());
}

TEST_F(MediaHttpTest, OneConnectionServesRequestAfterRequest) {
  Connection connection(at_.port);
  ASSERT_TRUE(connection.connected());
  ASSERT_TRUE(connection.send(request("GET", "Range: bytes=0-9\r\n") + request("GET", "Range: bytes=10-19\r\n")));
  std::string got;
  const auto deadline = Clock::now() + 10s;
  while (got.find("klmnopqrst") == std::string::npos && Clock::now() < deadline) got += connection.read_all(200ms);
  EXPECT_NE(got.find("bytes 0-9/1000"), std::string::npos) << got;
  EXPECT_NE(got.find("abcdefghij"), std::string::npos) << got;
  EXPECT_NE(got.find("bytes 10-19/1000"), std::string::npos) << got;
  EXPECT_NE(got.find("klmnopqrst"), std::string::npos) << got;
}

}  // namespace
}  // namespace qm::shell
