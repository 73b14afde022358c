#include "shell/media_http.h"

#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>

#include <fmt/format.h>

#include "diag/log.h"
#include "util/random_bytes.h"
#include "util/owned_threads.h"
#include "util/thread.h"

namespace qm::shell {
namespace {

constexpr std::string_view kTarget = QM_TARGET("shell::media_http");
constexpr std::size_t kChunk = 256 * 1024;

std::string random_prefix() {
  unsigned char bytes[32];
  random_bytes(bytes, sizeof bytes);
  std::string out;
  for (unsigned char byte : bytes) out += fmt::format("{:02x}", byte);
  return out;
}

// Compares without stopping at the first difference.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// A descriptor the response's reads share; closed with the last of them.
struct OpenFile {
  explicit OpenFile(int fd) : fd(fd) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

}  // namespace

// The server as the program's stop reaches it: gone once the server is.
struct StopReach {
  std::mutex mutex;
  httplib::Server* server = nullptr;
};

struct MediaHttp::State {
  MediaScope scope;
  httplib::Server server;
  std::string prefix;
  std::string host;  // the Host header a request must carry
  std::string base;
  std::future<void> stopped;
  std::shared_ptr<StopReach> stop_reach = std::make_shared<StopReach>();

  void answer(const httplib::Request& request, httplib::Response& response) const;
};

void MediaHttp::State::answer(const httplib::Request& request, httplib::Response& response) const {
  // "/<prefix>/<percent-encoded path>", the query left off.
  std::string_view target = request.target;
  target = target.substr(0, target.find('?'));
  const bool ours = target.size() > prefix.size() + 2 && target[0] == '/' &&
                    same_secret(target.substr(1, prefix.size()), prefix) && target[prefix.size() + 1] == '/' &&
                    request.get_header_value("Host") == host;
  if (!ours) {
    response.status = 404;
    return;
  }
  const std::string_view path = target.substr(prefix.size() + 1);
  std::optional<std::string_view> range;
  const std::string asked = request.get_header_value("Range");
  if (!asked.empty()) range = asked;
  MediaResponse served = media_serve(path, range, scope);
  log::debug(kTarget, "media served over loopback ({}): {}", served.status, path);
  if (served.status == 404 || served.status == 416) {
    response.status = served.status;
    for (const auto& [name, value] : served.headers) response.set_header(name, value);
    return;
  }
  // The whole file goes to the server, which cuts the range it was asked.
  auto file = std::make_shared<OpenFile>(served.release_file());
  struct stat info{};
  if (::fstat(file->fd, &info) != 0) {
    response.status = 404;
    return;
  }
  response.set_header("Accept-Ranges", "bytes");
  response.set_header("Cache-Control", "no-store");
  response.set_content_provider(
      static_cast<std::size_t>(info.st_size), served.mime,
      [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::string buffer(std::min(length, kChunk), '\0');
        ssize_t got;
        do got = ::pread(file->fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        while (got < 0 && errno == EINTR);
        if (got <= 0) return false;
        return sink.write(buffer.data(), static_cast<std::size_t>(got));
      });
}

Result<std::unique_ptr<MediaHttp>> MediaHttp::start(MediaScope scope) {
  auto state = std::make_unique<State>();
  state->scope = std::move(scope);
  state->prefix = random_prefix();
  State* self = state.get();
  state->server.Get(".*", [self](const httplib::Request& request, httplib::Response& response) {
    self->answer(request, response);
  });
  const int port = state->server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return Err("media over loopback: could not listen on 127.0.0.1");
  state->host = fmt::format("127.0.0.1:{}", port);
  state->base = fmt::format("http://{}/{}", state->host, state->prefix);
  auto done = std::make_shared<std::promise<void>>();
  state->stopped = done->get_future();
  state->stop_reach->server = &state->server;
  thread_owner("shell").on_stop([reach = state->stop_reach] {
    std::lock_guard lock(reach->mutex);
    if (reach->server) reach->server->stop();
  });
  auto spawned = thread_owner("shell").start("media-http", [self, done] {
    run_catching_panic([self] { self->server.listen_after_bind(); });
    done->set_value();
  });
  if (!spawned) return Err("media over loopback: " + spawned.error());
  log::info(kTarget, "media over loopback on port {}", port);
  return std::unique_ptr<MediaHttp>(new MediaHttp(std::move(state)));
}

MediaHttp::MediaHttp(std::unique_ptr<State> state) : state_(std::move(state)) {}

MediaHttp::~MediaHttp() {
  // A stop that comes before the listener is running stops nothing, so it
  // is asked again until the listener has ended.
  {
    std::lock_guard lock(state_->stop_reach->mutex);
    state_->stop_reach->server = nullptr;
  }
  if (!state_->stopped.valid()) return;
  do state_->server.stop();
  while (state_->stopped.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready);
}

const std::string& MediaHttp::base() const { return state_->base; }

}  // namespace qm::shell
