#pragma once
// A loopback update host: the feed and its signature under "/rarivuzaz/",
// archives under "/releases/", each served as the test sets it up.
#include <string>

#include <fmt/format.h>

#include "fixtures/fake_http_server.h"
#include "util/json.h"

namespace qm::test {

class UpdateHost {
 public:
  static constexpr const char* kFeedPath = "/rarivuzaz/latest.json";

  testing::FakeHttpServer& server() { return server_; }
  std::string origin() const { return server_.origin(); }
  std::string feed_url() const { return origin() + kFeedPath; }
  std::string archive_url(const std::string& name) const { return origin() + "/releases/" + name; }

  // The feed text at `path` and its signature file beside it.
  void serve_feed(const Json& feed, const std::string& signature_file, const std::string& path = kFeedPath) {
    serve_feed_text(json_dump(feed), signature_file, path);
  }
  void serve_feed_text(const std::string& text, const std::string& signature_file,
                       const std::string& path = kFeedPath) {
    server_.reply(path, 200, text);
    server_.reply(path + ".minisig", 200, signature_file, "text/plain");
  }

  // An archive with a Content-Length, or chunked (no length) in 64 KiB
  // pieces.
  void serve_archive(const std::string& name, std::string bytes, bool chunked = false) {
    auto shared = std::make_shared<std::string>(std::move(bytes));
    server_.on("/releases/" + name, [shared, chunked](const httplib::Request&, httplib::Response& res) {
      if (!chunked) {
        res.set_content(*shared, "application/gzip");
        return;
      }
      res.set_chunked_content_provider("application/gzip", [shared](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= shared->size()) {
          sink.done();
          return true;
        }
        std::size_t n = std::min<std::size_t>(64 * 1024, shared->size() - offset);
        return sink.write(shared->data() + offset, n);
      });
    });
  }

  // A feed for `version` whose entry for this platform (when `with_platform`)
  // points at `archive`.
  Json feed(const std::string& version, const std::string& archive_name, const std::string& signature,
            bool with_platform = true) const {
    Json platforms = Json::object();
    Json entry = {{"url", archive_url(archive_name)}, {"signature", signature}};
    platforms[with_platform ? "linux-x86_64" : "windows-x86_64"] = entry;
    return Json{{"version", version},
                {"notes", fmt::format("Release {}", version)},
                {"pub_date", "2024-05-01T12:00:00Z"},
                {"platforms", platforms}};
  }

 private:
  testing::FakeHttpServer server_;
};

}  // namespace qm::test
