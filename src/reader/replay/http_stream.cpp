/*
 * Turns libcurl's pushed transfer into a ByteSource that is pulled. start() sets up the request
 * and drives it until the status can be judged; read() then drains pending_ and calls pump() when
 * it is empty. pump() runs curl on the caller's thread, and curl hands data to on_body(), which
 * holds one chunk and pauses the transfer while that is unread. done_ and result_ carry the
 * outcome from pump() to the other methods. start() has to come before a caller's first read().
 */
#include "reader/replay/http_stream.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "util/utf8.h"

namespace qm::reader {
namespace {

// The body of a refusal is read this far for its text.
constexpr std::size_t kErrorBodyMax = 10u << 20;

std::once_flag curl_ready;

class CurlBodyStream : public ByteSource {
 public:
  CurlBodyStream() : easy_(curl_easy_init()), multi_(curl_multi_init()) {}
  ~CurlBodyStream() override {
    // libcurl wants the easy handle taken off the multi handle before either is cleaned up. Either
    // may be null when its creation failed.
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
  }

  Result<void> start(const std::string& url) {
    if (!easy_ || !multi_) return Err("HTTP client could not be created");
    // failure_text() takes an empty buffer to mean that curl wrote no detail, so it must start out
    // empty.
    error_[0] = '\0';
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, 10L);
    // A transfer that moves nothing for 30 s is stalled.
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlBodyStream::on_body);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_multi_add_handle(multi_, easy_);

    // The status is known once the first body bytes arrive or the transfer ends.
    while (pending_.empty() && !done_) TRY(pump());
    // A failed transfer is reported before the status is looked at, which is 0 when no reply came.
    if (done_ && result_ != CURLE_OK) return Err(failure_text());
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) return Err(fmt::format("HTTP {}: {}", status, utf8_lossy(read_error_body())));
    return Ok();
  }

  Result<std::size_t> read(std::uint8_t* out, std::size_t max) override {
    while (taken_ == pending_.size() && !done_) TRY(pump());
    // Bytes already held go out before a failure is reported: a download that breaks off yields
    // the rest of its chunk first and the error on a later read.
    if (taken_ < pending_.size()) {
      const std::size_t n = std::min(max, pending_.size() - taken_);
      std::memcpy(out, pending_.data() + taken_, n);
      taken_ += n;
      return n;
    }
    if (result_ != CURLE_OK) return Err(failure_text());
    return 0;
  }

 private:
  // Takes one chunk at a time: while the last one is unread, the transfer
  // pauses and curl keeps the chunk for later.
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self_ptr) {
    auto* self = static_cast<CurlBodyStream*>(self_ptr);
    if (self->taken_ < self->pending_.size()) {
      self->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    const std::size_t n = size * count;
    // Replacing the old chunk loses nothing, because the check above found it fully read.
    self->pending_.assign(data, data + n);
    self->taken_ = 0;
    return n;
  }

  Result<void> pump() {
    // The flag is cleared first because curl may call on_body() from inside curl_easy_pause(), and
    // that call may set it again. If a chunk was delivered there, the caller can have it at once.
    if (paused_) {
      paused_ = false;
      curl_easy_pause(easy_, CURLPAUSE_CONT);
      if (taken_ < pending_.size()) return Ok();
    }
    int running = 0;
    if (CURLMcode rc = curl_multi_perform(multi_, &running); rc != CURLM_OK) return Err(curl_multi_strerror(rc));
    if (running == 0) {
      int left = 0;
      // The multi handle carries a single transfer, so its DONE message holds the outcome. It is
      // stored before done_ is set, since callers look at result_ once the transfer is done.
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg == CURLMSG_DONE) result_ = message->data.result;
      }
      done_ = true;
      return Ok();
    }
    // Waits up to a second for network activity, but only when no unread bytes are held, so that
    // data in hand is not delayed.
    if (taken_ == pending_.size()) curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    return Ok();
  }

  std::string read_error_body() {
    std::string body;
    std::uint8_t chunk[16384];
    while (body.size() < kErrorBodyMax) {
      auto n = read(chunk, std::min(sizeof chunk, kErrorBodyMax - body.size()));
      if (!n || *n == 0) break;  // an unreadable body counts as empty from here on
      body.append(reinterpret_cast<const char*>(chunk), *n);
    }
    return body;
  }

  std::string failure_text() const { return error_[0] != '\0' ? std::string(error_) : curl_easy_strerror(result_); }

  CURL* easy_;
  CURLM* multi_;
  char error_[CURL_ERROR_SIZE];
  std::vector<std::uint8_t> pending_;
  std::size_t taken_ = 0;
  bool paused_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
};

}  // namespace

Result<std::unique_ptr<ByteSource>> http_get_stream(const std::string& url) {
  // Must run before the constructor below creates its handles. Threads that arrive together wait
  // here until the one initialisation is over.
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto stream = std::make_unique<CurlBodyStream>();
  TRY(stream->start(url));
  return std::unique_ptr<ByteSource>(std::move(stream));
}

}  // namespace qm::reader
