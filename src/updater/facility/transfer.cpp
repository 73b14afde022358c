/*
 * Fetches an address with libcurl and streams the final response's body to a callback.
 * http_get_streamed loops over hops: send_hop makes one request on a fresh handle and returns
 * either a result or a redirect target, which the loop judges before following. While a request
 * runs, on_body notes in the shared Hop why it stopped the transfer, and send_hop turns that note
 * into the error. http_get_small takes the same path with a string as receiver.
 */
#include "updater/facility/transfer.h"

#include <curl/curl.h>

#include <array>
#include <memory>

#include <fmt/format.h>

namespace qm::updater {
namespace {

constexpr long kConnectTimeoutMs = 10'000;
constexpr long kStallSeconds = 30;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// State of one request, shared between send_hop and on_body. Each redirect gets a new one, so byte
// counts and stop reasons do not carry over.
struct Hop {
  CURL* easy = nullptr;
  std::uint64_t max_bytes = 0;
  const BodyChunkFn* on_chunk = nullptr;
  bool body_started = false;
  std::optional<std::uint64_t> total;
  std::uint64_t received = 0;
  std::string limit_error;
  bool stopped_by_receiver = false;
};

// Returning fewer bytes than were offered makes curl abort with a write error, so each refusal
// here returns 0 and leaves its reason in the Hop or the status.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  std::size_t n = size * count;
  // Status and length are judged once, on the first piece, before the receiver sees a byte.
  if (!hop->body_started) {
    long status = 0;
    curl_easy_getinfo(hop->easy, CURLINFO_RESPONSE_CODE, &status);
    // Nothing of a redirect's or a failure's body is wanted.
    if (status < 200 || status > 299) return 0;
    curl_off_t length = -1;
    curl_easy_getinfo(hop->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // Curl reports -1 for an unknown length; the total then stays empty and only the running count
    // below enforces the limit.
    if (length >= 0) hop->total = static_cast<std::uint64_t>(length);
    if (hop->total && *hop->total > hop->max_bytes) {
      hop->limit_error = fmt::format("the server announced {} bytes, more than the limit of {}", *hop->total,
                                     hop->max_bytes);
      return 0;
    }
    hop->body_started = true;
  }
  // Checked before the piece is passed on, so the receiver never gets more than max_bytes: with a
  // limit of 100 and 90 received, a piece of 20 is refused whole.
  if (hop->received + n > hop->max_bytes) {
    hop->limit_error = fmt::format("the response is larger than {} bytes", hop->max_bytes);
    return 0;
  }
  hop->received += n;
  if (!(*hop->on_chunk)({reinterpret_cast<const unsigned char*>(data), n}, hop->total)) {
    hop->stopped_by_receiver = true;
    return 0;
  }
  return n;
}

struct HopOutcome {
  Result<void> result;
  std::optional<std::string> location;  // a redirect to follow
};

HopOutcome send_hop(const Url& url, Hop& hop) {
  Easy easy(curl_easy_init());
  if (!easy) return {Err("could not create an HTTP transfer"), {}};
  CURL* h = easy.get();
  hop.easy = h;
  std::array<char, CURL_ERROR_SIZE> error_buffer{};
  curl_easy_setopt(h, CURLOPT_URL, url.text.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Curl must not follow redirects itself, since the caller checks the scheme and host of each
  // target first.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  // A transfer that moves no byte for 30 s has stalled.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer.data());

  CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  std::string where = url_for_log(url.text);
  // Status comes before the curl code: on_body cuts off a redirect's or an error page's body, so
  // rc may report a write error although the server's answer is what matters.
  if (is_redirect(status)) {
    char* location = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    // Curl has already resolved a relative Location against the current address, so this is
    // absolute. A redirect without a target falls through and is reported by its status.
    if (location) return {Result<void>{}, std::string(location)};
  }
  if (status != 0 && (status < 200 || status > 299)) return {Errf("{}: HTTP {}", where, status), {}};
  // The two reasons on_body leaves behind also precede rc, which would only show a generic write
  // error for them.
  if (!hop.limit_error.empty()) return {Errf("{}: {}", where, hop.limit_error), {}};
  if (hop.stopped_by_receiver) return {Errf("{}: the transfer was stopped", where), {}};
  if (rc != CURLE_OK) {
    std::string described = error_buffer[0] ? std::string(error_buffer.data()) : curl_easy_strerror(rc);
    return {Errf("{}: {}", where, described), {}};
  }
  if (hop.total && hop.received != *hop.total)
    return {Errf("{}: the response ended after {} of {} bytes", where, hop.received, *hop.total), {}};
  return {Result<void>{}, {}};
}

}  // namespace

Result<void> http_get_streamed(const Url& first, std::uint64_t max_bytes, const BodyChunkFn& on_chunk,
                               TransferSummary* summary) {
  TRY(url_check_transport(first));
  // A chain that starts on plain http to this machine may stay there; any
  // other hop must be https.
  const bool loopback_chain = url_is_loopback_http(first);
  Url url = first;
  for (int redirects = 0;; ++redirects) {
    Hop hop;
    hop.max_bytes = max_bytes;
    hop.on_chunk = &on_chunk;
    HopOutcome outcome = send_hop(url, hop);
    // Overwritten after each hop, so the caller ends up with the figures of the last request made.
    if (summary) *summary = {hop.received, hop.total, hop.stopped_by_receiver};
    if (!outcome.location) return outcome.result;

    // Counts redirects, not requests: with a limit of 5, up to six requests are sent and the sixth
    // redirect is the error.
    if (redirects == kMaxRedirects) return Errf("{}: more than {} redirects", url_for_log(first.text), kMaxRedirects);
    auto next = url_parse_absolute(*outcome.location);
    if (!next) return Errf("{}: redirect to an unreadable address: {}", url_for_log(url.text), next.error());
    // Once the chain began on https or another host, a hop to plain http on this machine is
    // refused as well.
    if (next->scheme != "https" && !(loopback_chain && url_is_loopback_http(*next)))
      return Errf("{}: redirect to {} refused: only https may follow", url_for_log(url.text), url_for_log(next->text));
    url = std::move(*next);
  }
}

Result<std::string> http_get_small(const Url& url, std::uint64_t max_bytes) {
  std::string body;
  TRY(http_get_streamed(url, max_bytes, [&](std::span<const unsigned char> chunk, std::optional<std::uint64_t>) {
    body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return true;
  }));
  return body;
}

}  // namespace qm::updater
