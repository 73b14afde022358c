/*
 * Fetches one archive over HTTP into a file and hashes it on the way, so that the caller can
 * compare the digest with the pinned one before unpacking. Addresses are taken apart by libcurl's
 * own URL parser, the library that later makes the request. The transfer loop follows redirects
 * itself and puts each target through the address check before contacting it. One sink serves all
 * hops, and it lets only the body of a 2xx answer through to the file and the hash.
 */
#include "capture/ffmpeg/download.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "diag/log.h"
#include "util/text.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = QM_TARGET("capture::ffmpeg");
constexpr int kMaxRedirects = 5;

// A variable that is set but empty still replaces the built-in value; for the address this turns
// the download off.
std::string setting(const char* variable, const char* built_in) {
  if (const char* value = std::getenv(variable)) return std::string(trim(value));
  return built_in;
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

UrlHandle parse_url(std::string_view text) {
  UrlHandle url(curl_url());
  if (!url) return nullptr;
  std::string owned(text);
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) return nullptr;
  return url;
}

// Copies the part out because libcurl allocates it and wants it back through curl_free.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

// Takes addresses only and looks no name up, so "localhost" is refused. The URL parser leaves an
// IPv6 host in brackets, which inet_pton would not accept, hence "[::1]" is cut to "::1" first.
bool is_loopback_literal(std::string host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  in_addr v4;
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6;
  if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// What one transfer writes: only the body of a successful answer reaches the
// file and the hash; redirects and refusals are read and dropped.
struct Sink {
  CURL* easy = nullptr;
  std::FILE* file = nullptr;
  crypto_hash_sha256_state hash;
  bool write_failed = false;

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self_ptr) {
    auto* self = static_cast<Sink*>(self_ptr);
    const std::size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &status);
    // Claiming all n bytes lets the transfer go on although nothing is kept.
    if (status < 200 || status >= 300) return n;
    if (std::fwrite(data, 1, n, self->file) != n) {
      self->write_failed = true;
      // A count other than n makes libcurl abort the transfer; the flag lets the caller tell a
      // full disk from a network error.
      return 0;
    }
    crypto_hash_sha256_update(&self->hash, reinterpret_cast<const unsigned char*>(data), n);
    return n;
  }
};

std::string hex(const unsigned char* bytes, std::size_t size) {
  std::string out(size * 2, '\0');
  // sodium_bin2hex also writes a closing zero, which lands on the string's own terminator; hence
  // the size plus one.
  sodium_bin2hex(out.data(), out.size() + 1, bytes, size);
  return out;
}

}  // namespace

DownloadSource ffmpeg_download_source() {
  return {setting("QUILLMARSH_FFMPEG_URL", QM_FFMPEG_URL_DEFAULT),
          to_lower_ascii(setting("QUILLMARSH_FFMPEG_SHA256", QM_FFMPEG_SHA256_DEFAULT))};
}

Result<void> download_address_check(std::string_view text) {
  auto url = parse_url(text);
  auto scheme = url ? url_part(url.get(), CURLUPART_SCHEME) : std::nullopt;
  if (!scheme) return Err("the ffmpeg download address is not a valid URL");
  auto host = url_part(url.get(), CURLUPART_HOST);
  const std::string lower = to_lower_ascii(*scheme);
  if (lower == "https" && host) return Ok();
  if (lower == "http" && host && is_loopback_literal(*host)) return Ok();
  return Err("the ffmpeg download address must use https (plain http only to a loopback address)");
}

std::optional<std::string> download_file_name(std::string_view text) {
  auto url = parse_url(text);
  auto path = url ? url_part(url.get(), CURLUPART_PATH) : std::nullopt;
  if (!path) return std::nullopt;
  auto slash = path->find_last_of('/');
  std::string name = slash == std::string::npos ? *path : path->substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

// On failure the file stays behind, empty or partly written.
Result<std::string> download_to_file(const std::string& first_url, const fs::path& path) {
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (sodium_init() < 0) log::warn(kTarget, "libsodium could not be initialised");
  });

  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return Err("Failed to create file for ffmpeg download");
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return Err("Failed to download ffmpeg");

  Sink sink;
  sink.easy = easy.get();
  sink.file = file.get();
  crypto_hash_sha256_init(&sink.hash);
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(easy.get(), CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  // With libcurl following redirects, their targets would be contacted without passing
  // download_address_check.
  curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  // No limit on the whole transfer (a slow line may need long), but one
  // that moves nothing for a minute has stalled.
  curl_easy_setopt(easy.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_LOW_SPEED_TIME, 60L);
  // Keeps libcurl from using signals for its timeouts, which is unsuitable in a process with
  // several threads.
  curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &Sink::on_body);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);

  std::string url = first_url;
  for (int hop = 0;; ++hop) {
    TRY(download_address_check(url));
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    CURLcode rc = curl_easy_perform(easy.get());
    // Checked before rc, since an aborted write also makes the transfer itself fail.
    if (sink.write_failed) return Err("Failed to write ffmpeg download to file");
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK) {
      log::debug(kTarget, "ffmpeg download: {}", error[0] ? error : curl_easy_strerror(rc));
      return Err("Failed to download ffmpeg");
    }
    if (status >= 300 && status < 400) {
      char* next = nullptr;
      curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &next);
      // Hops count from 0, so five redirects are followed and a sixth, met at hop 5, fails: at
      // most six requests.
      if (!next || hop + 1 > kMaxRedirects) {
        log::debug(kTarget, "ffmpeg download: redirect {} without a usable target", status);
        return Err("Failed to download ffmpeg");
      }
      // Copied into the string because the handle owns the text.
      url = next;
      continue;
    }
    if (status < 200 || status >= 300) {
      log::debug(kTarget, "ffmpeg download: HTTP {}", status);
      return Err("Failed to download ffmpeg");
    }
    break;
  }
  // fwrite may only have filled the buffer, so a write error can first show here, before the
  // digest is handed out.
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) return Err("Failed to write ffmpeg download to file");
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&sink.hash, digest);
  return hex(digest, sizeof digest);
}

}  // namespace qm::capture
