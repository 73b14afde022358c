// What a hostile local user or page costs the program, measured on the real
// loopback media server and the bridge's length check, each beside a real
// request in the same run: the time until the refusal, how much was sent
// before it, and the peak memory the process grew by (VmHWM, reset before
// each case). Prints one line a case.
//
//   bench_hostile_requests
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "shell/bridge_message_limit.h"
#include "shell/media_http.h"
#include "util/json_depth.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Returns the number on the first line that starts with the field, or 0 if there is none. The
// field must include its colon; stol skips the padding and stops at the unit, so "VmHWM:   20480
// kB" gives 20480.
long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field)) return std::stol(line.substr(std::string_view(field).size()));
  return 0;
}

// Peak growth in MiB over what the process held when the case began.
class PeakGrowth {
 public:
  PeakGrowth() {
    // Writing 5 sets the kernel's peak mark back to the present resident size. The temporary
    // stream is closed at the end of the statement, so the reset has happened before VmRSS is read
    // as the baseline.
    std::ofstream("/proc/self/clear_refs") << "5";
    start_ = status_kib("VmRSS:");
  }
  // Reads the mark at the time of the call: from 61,440 to 71,680 KiB gives 10.0 MiB. The server
  // runs in this same process, so the figure covers the client's buffers as well as the server's.
  double mib() const { return static_cast<double>(status_kib("VmHWM:") - start_) / 1024.0; }

 private:
  long start_;
};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int connect_to(int port) {
  // A blocking socket, which the caller owns and must close.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
  return fd;
}

bool answered(int fd) {
  pollfd p{fd, POLLIN, 0};
  // Returns at once because the timeout is 0. Poll reports hang-ups and errors unasked, so a
  // connection the server has dropped counts as answered too.
  return ::poll(&p, 1, 0) > 0;
}

// Sends `chunk` again and again until the server answers or `most` bytes
// went; the bytes sent.
std::size_t send_until_answered(int fd, const std::string& head, const std::string& chunk, std::size_t most) {
  std::size_t sent = 0;
  if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0) sent += head.size();
  // The answer is looked for only between sends, so the total can pass the limit by up to one
  // chunk.
  while (sent < most && !answered(fd)) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error that ends the loop, where
    // SIGPIPE would end the program. The count is what the kernel accepted, which can be more than
    // the server has read.
    ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  // Once sending stops, the refusal may still be on its way; waiting for it puts it in the
  // measured time, for at most 10 seconds.
  const auto until = Clock::now() + 10s;
  while (!answered(fd) && Clock::now() < until) std::this_thread::sleep_for(1ms);
  return sent;
}

void report(const char* what, double ms, double mib, const std::string& more) {
  std::printf("%-52s %9.1f ms  peak +%7.1f MiB  %s\n", what, ms, mib, more.c_str());
}

}  // namespace

int main() {
  const fs::path folder = fs::temp_directory_path() / fmt::format("qm-bench-hostile-{}", ::getpid());
  fs::create_directories(folder);
  std::string video(8 * 1024 * 1024, 'v');
  std::ofstream(folder / "clip.mp4", std::ios::binary) << video;
  auto server = qm::shell::MediaHttp::start(
      [folder](const fs::path& requested, std::size_t index) -> std::optional<qm::platform::PlaceBeneath> {
        // Offers a single place, index 0, and only for files lying directly in the bench's folder.
        if (index > 0 || requested.parent_path() != folder) return std::nullopt;
        return qm::platform::PlaceBeneath{folder, requested.filename()};
      });
  if (!server) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  const std::string base = (*server)->base();
  // The scheme, loopback address and colon take up 17 characters, so the port runs from there to
  // the next slash: "40123/abc" gives 40123.
  const int port = std::stoi(base.substr(17, base.find('/', 17) - 17));
  // Slashes are escaped as well, so the whole file path travels as one segment of the URL. The
  // loop takes unsigned characters because isalnum must not be given a negative value.
  std::string path;
  for (unsigned char c : (folder / "clip.mp4").string())
    path += std::isalnum(c) || c == '.' || c == '-' ? std::string(1, static_cast<char>(c)) : fmt::format("%{:02X}", c);
  const std::string target = base.substr(base.find('/', 17)) + "/" + path;
  const std::string host = fmt::format("Host: 127.0.0.1:{}\r\n", port);

  {
    PeakGrowth peak;
    const auto start = Clock::now();
    int fd = connect_to(port);
    const std::string head = "GET " + target + " HTTP/1.1\r\n" + host + "Range: bytes=0-8388607\r\nConnection: close\r\n\r\n";
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    std::size_t got = 0;
    char buffer[65536];
    // Ends when the server closes the connection, which the request's "Connection: close" asks
    // for. The total includes the response headers, so it comes out a little above the file's
    // 8,388,608 bytes.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) got += static_cast<std::size_t>(n);
    ::close(fd);
    report("a real range request of 8 MiB (reference)", ms_since(start), peak.mib(), fmt::format("{} bytes back", got));
  }
  {
    PeakGrowth peak;
    const auto start = Clock::now();
    int fd = connect_to(port);
    // The body goes out in 1 MiB chunks, up to the full 1 GiB the header announces if no refusal
    // comes.
    const std::size_t sent = send_until_answered(
        fd, "POST " + target + " HTTP/1.1\r\n" + host + "Content-Length: 1073741824\r\n\r\n", std::string(1 << 20, 'b'),
        std::size_t(1) << 30);
    ::close(fd);
    report("POST announcing 1 GiB", ms_since(start), peak.mib(), fmt::format("{} bytes sent before the refusal", sent));
  }
  {
    PeakGrowth peak;
    const auto start = Clock::now();
    int fd = connect_to(port);
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += fmt::format("X-Filler-{}: vvvvvvvvvvvvvvvv\r\n", i);
    // The head has no closing blank line, so the server keeps reading headers. Each chunk holds
    // the same 1,000 lines, and sending stops at 96,000,000 bytes, 32 for each of the 3,000,000
    // lines.
    const std::size_t sent = send_until_answered(fd, "GET " + target + " HTTP/1.1\r\n" + host, lines, 3'000'000 * 32);
    ::close(fd);
    report("3,000,000 header lines", ms_since(start), peak.mib(), fmt::format("{} bytes sent before the refusal", sent));
  }
  {
    // Each of these sends one byte of a request and then stays silent. They are opened before the
    // measurement starts and closed only after the real request has its answer.
    std::vector<int> slow;
    for (int i = 0; i < 40; ++i) {
      slow.push_back(connect_to(port));
      ::send(slow.back(), "G", 1, MSG_NOSIGNAL);
    }
    PeakGrowth peak;
    const auto start = Clock::now();
    int fd = connect_to(port);
    const std::string head = "GET " + target + " HTTP/1.1\r\n" + host + "Range: bytes=100-199\r\nConnection: close\r\n\r\n";
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    for (int held : slow) ::close(held);
    // Fifteen characters are enough to show the HTTP version and the status code.
    report("a range request beside 40 slow connections", ms_since(start), peak.mib(), got.substr(0, 15));
  }

  // The bridge: a reel request of 5,000,000 segments refused by its length,
  // and, as the reference, the read that took it before, of a tenth of it.
  auto message = [](std::size_t segments) {
    std::string text = R"({"t":"token","cmd":"clip_export","args":{"spec":{"clips":[{"filePath":"/a.mp4","segments":[)";
    for (std::size_t i = 0; i < segments; ++i) text += i == 0 ? R"({"start":1,"end":2})" : R"(,{"start":1,"end":2})";
    return text + "]}]}}}";
  };
  const qm::shell::MessageLimit limit = [](std::string_view, std::optional<std::string_view>) -> std::optional<std::size_t> {
    // The same 8,388,608 bytes for every command. A segment with its comma takes 20 bytes, so
    // 5,000,000 of them make about 100 MB, some twelve times the limit.
    return 8u << 20;
  };
  {
    // Built before the measurement, so the text itself belongs to the baseline and only what the
    // check adds is counted.
    const std::string huge = message(5'000'000);
    PeakGrowth peak;
    const auto start = Clock::now();
    auto refused = qm::shell::message_refused_by_length(huge, limit);
    report("export request of 5,000,000 segments, refused", ms_since(start), peak.mib(),
           fmt::format("{} bytes, {}", huge.size(), refused ? "refused" : "NOT REFUSED"));
  }
  {
    const std::string tenth = message(500'000);
    PeakGrowth peak;
    const auto start = Clock::now();
    // No limit is asked here, so the text of about 10 MB is parsed in full.
    auto parsed = qm::json_parse_depth_limited(tenth);
    report("the same read whole at a tenth of the size (reference)", ms_since(start), peak.mib(),
           fmt::format("{} bytes, {}", tenth.size(), parsed.value ? "parsed" : "not parsed"));
  }
  // The server goes before the folder it serves from is deleted.
  server->reset();
  fs::remove_all(folder);
  return 0;
}
