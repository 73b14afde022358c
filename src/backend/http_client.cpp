/*
 * Performs blocking HTTP requests with libcurl and follows redirects itself. http_send runs a loop
 * in which send_hop makes one transfer and returns either a final outcome or the next location;
 * the loop then checks that location, adjusts method and body, and goes round again. One deadline,
 * fixed at the start, covers all hops. Transfers share curl's caches through a single SharedState,
 * whose mutexes curl takes and releases through callbacks.
 */
#include "backend/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "util/text.h"

namespace qm::backend {
namespace {

constexpr long kConnectTimeoutMs = 10'000;
constexpr long kStallSeconds = 30;
constexpr long kMaxConnections = 100;

// One connection cache, DNS cache and TLS session cache for every transfer
// of the process, so repeated calls to one host reuse a kept-alive socket.
class SharedState {
 public:
  SharedState() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedState::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedState::unlock);
    // curl passes this pointer back to the lock callbacks, so the object must neither move nor be
    // destroyed while the share is in use.
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  CURLSH* share() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    // Each kind of shared data has its own mutex, so work on the DNS cache does not wait for the
    // TLS sessions.
    static_cast<SharedState*>(self)->mutexes_[index(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<SharedState*>(self)->mutexes_[index(data)].unlock();
  }
  static std::size_t index(curl_lock_data data) {
    // A value past the end of the array is mapped to the last mutex, so the index stays in range.
    return std::min<std::size_t>(static_cast<std::size_t>(data), kLocks - 1);
  }
  static constexpr std::size_t kLocks = CURL_LOCK_DATA_LAST + 1;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, kLocks> mutexes_;
};

SharedState& shared() {
  static SharedState* state = new SharedState();  // lives until exit, like the connections it holds
  return *state;
}

struct Sink {
  std::string body;
  bool overflow = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  // Checked before appending, so the body never exceeds the limit; a reply of exactly
  // kMaxResponseBytes still fits. The overflow flag lets send_hop report the size rather than
  // curl's general write error.
  if (sink->body.size() + n > kMaxResponseBytes) {
    sink->overflow = true;
    return 0;  // makes curl stop with a write error
  }
  sink->body.append(data, n);
  return n;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// The body is a pointer, so a hop can switch to "no body" without copying or changing the request.
// What it points to must outlive the transfer.
struct Hop {
  std::string method;
  std::string url;
  const std::optional<std::string>* body;
};

struct HopResult {
  HttpOutcome outcome;
  std::optional<std::string> location;  // set for a redirect we should follow
};

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

using Clock = std::chrono::steady_clock;

HopResult send_hop(const HttpRequest& request, const Hop& hop, bool with_credentials, Clock::time_point until) {
  HopResult result;
  Easy easy(curl_easy_init());
  if (!easy) {
    result.outcome.transport_error = "could not create an HTTP transfer";
    return result;
  }
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_SHARE, shared().share());
  curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str());
  // Keeps curl from using its other protocols, such as file or ftp, whatever the URL says.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Stops curl from using signals for timeouts, which would be unsafe in a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  // A transfer that moves no byte for 30 s has stalled, in either direction.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  // What is left of the whole request's time; 0 would mean no limit.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  // With 29.4 s left the limit is 29400 ms. The deadline can pass between the check in http_send
  // and this line, so zero or a negative rest becomes 1 ms.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, left.count())));
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, kMaxConnections);
  // curl must not follow redirects itself, or the later hops would skip the credential and refusal
  // checks in http_send.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);

  Slist headers;
  // Appending returns the head of the list, so ownership is released to curl and the returned head
  // is taken back.
  auto add = [&](const std::string& line) { headers.reset(curl_slist_append(headers.release(), line.c_str())); };
  for (const auto& line : request.headers) add(line);
  if (with_credentials)
    for (const auto& line : request.credential_headers) add(line);
  // A name with nothing after the colon removes that header; curl then does not wait for a "100
  // Continue" before sending a larger body.
  add("Expect:");

  const std::optional<std::string>& body = *hop.body;
  if (hop.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // CURLOPT_POST sets up the sending of a body; for a PUT only the method name is replaced.
    if (hop.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
    // curl does not copy these bytes. They belong to the request or to http_send's empty body,
    // both of which outlive the transfer. The size is set separately, so a body may contain zero
    // bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body ? body->data() : "");
    // Without a body there is no content type, whatever curl would assume.
    add(body ? "Content-Type: " + request.content_type : std::string("Content-Type:"));
  }
  // The list is not copied either, so headers must live until the transfer is done.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  Sink sink;
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  std::array<char, CURL_ERROR_SIZE> error_buffer{};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer.data());

  CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // The buffer holds the more specific message when curl wrote one; otherwise the general text for
  // the code is used.
  std::string described = error_buffer[0] ? std::string(error_buffer.data()) : curl_easy_strerror(rc);
  // curl's clock may end the transfer a moment before ours reads the deadline.
  if (rc == CURLE_OPERATION_TIMEDOUT && Clock::now() + std::chrono::milliseconds(50) >= until)
    described = deadline_text(request.deadline);

  // No status means that no response arrived, so the outcome stays Transport. Once there is a
  // status, a later failure becomes read_error, and the status and the bytes received so far are
  // kept.
  if (status == 0) {
    result.outcome.transport_error = std::move(described);
    return result;
  }
  result.outcome.kind = HttpOutcome::Kind::Response;
  result.outcome.status = static_cast<int>(status);
  if (rc != CURLE_OK) {
    result.outcome.read_error =
        sink.overflow ? fmt::format("the response body is larger than {} bytes", kMaxResponseBytes) : described;
  }
  result.outcome.body = std::move(sink.body);
  if (rc == CURLE_OK && is_redirect(result.outcome.status)) {
    char* location = nullptr;
    // curl gives the target as an absolute URL, even for a relative Location header. The string
    // belongs to the handle and is copied before the handle is freed.
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (location) result.location = std::string(location);
  }
  return result;
}

bool http_scheme(std::string_view url) {
  std::string lower = to_lower_ascii(url.substr(0, 8));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

}  // namespace

std::string deadline_text(std::chrono::milliseconds deadline) {
  // Dividing by 1000.0 keeps fractions: 1500 ms reads as 1.5 s.
  return fmt::format("no complete reply within {} s: the request was given up", deadline.count() / 1000.0);
}

HttpOutcome http_send(const HttpRequest& request) {
  const Clock::time_point until = Clock::now() + request.deadline;
  Hop hop{request.method, request.url, &request.body};
  // Declared outside the loop because hop.body may point to it during later hops.
  std::optional<std::string> no_body;
  for (int redirects = 0;; ++redirects) {
    if (Clock::now() >= until) {
      HttpOutcome failed;
      failed.transport_error = deadline_text(request.deadline);
      return failed;
    }
    // Asked again for every hop, so credentials accepted for the first URL are not carried to
    // another one. Without a credentials_for function none are sent.
    bool credentials = request.credentials_for && request.credentials_for(hop.url);
    HopResult result = send_hop(request, hop, credentials, until);
    // A redirect status without a usable location also ends here, as an ordinary response.
    if (!result.location) return std::move(result.outcome);

    // Tested after the transfer: with a limit of 5, up to six requests are sent, and the call
    // fails if the sixth is answered with another redirect.
    if (redirects == kMaxRedirects) {
      HttpOutcome failed;
      failed.transport_error = fmt::format("Maximum ({}) redirects followed", kMaxRedirects);
      return failed;
    }
    std::string next = std::move(*result.location);
    if (!http_scheme(next)) {
      HttpOutcome failed;
      failed.transport_error = "redirect to a scheme other than http or https";
      return failed;
    }
    if (request.refuse_redirect) {
      if (auto refusal = request.refuse_redirect(next)) {
        HttpOutcome failed;
        failed.transport_error = std::move(*refusal);
        return failed;
      }
    }
    // As browsers do: 303 always, and 301/302 after a POST, continue as a GET
    // without the body; 307 and 308 repeat the request as it was.
    int status = result.outcome.status;
    // A PUT answered with 301 or 302 stays a PUT and keeps its body; only 303 turns it into a GET.
    if (status == 303 || ((status == 301 || status == 302) && hop.method == "POST")) {
      hop.method = "GET";
      hop.body = &no_body;
    }
    hop.url = std::move(next);
  }
}

std::optional<std::string> url_host(std::string_view url) {
  CURLU* handle = curl_url();
  if (!handle) return std::nullopt;
  std::string text(url);
  std::optional<std::string> host;
  // With no flags curl does not guess a scheme, so "x.test/a" yields no host.
  if (curl_url_set(handle, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
    char* part = nullptr;
    if (curl_url_get(handle, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) {
      host = to_lower_ascii(part);
      // curl allocated this string, so it has to be released with curl_free once it is copied.
      curl_free(part);
    }
  }
  curl_url_cleanup(handle);
  if (host && host->empty()) return std::nullopt;
  return host;
}


}  // namespace qm::backend
