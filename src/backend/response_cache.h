#pragma once
// Recent reply bodies of the backend, kept in memory for a few minutes so
// the interface can page back and forth without asking again. Reads are
// keyed "GET:<keyed path>", writes "POST:<path>:<body hash>". The map is
// bounded: when full, expired entries go first, then the oldest.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "util/time.h"

namespace qm::backend {

using CacheTtl = std::chrono::nanoseconds;

class ResponseCache {
 public:
  static constexpr std::size_t kMaxEntries = 512;
  static constexpr std::size_t kMaxBytes = 64 * 1024 * 1024;

  ResponseCache(std::size_t max_entries = kMaxEntries, std::size_t max_bytes = kMaxBytes)
      : max_entries_(max_entries), max_bytes_(max_bytes) {}

  // A copy of a fresh entry; an expired one is removed.
  std::optional<std::string> lookup(const std::string& key, MonoTime now = mono_now());
  void insert(const std::string& key, CacheTtl ttl, std::string body, MonoTime now = mono_now());
  std::size_t size() const;

 private:
  struct Entry {
    std::string body;
    MonoTime stored_at;
    CacheTtl ttl;
  };
  void make_room(std::size_t incoming, MonoTime now);

  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::size_t bytes_ = 0;
  std::size_t max_entries_;
  std::size_t max_bytes_;
};

// The process-wide cache of backend replies.
ResponseCache& response_cache();

// A match-detail path ("/match/123") gains "?version=3"; others stay as given.
std::string response_cache_key(std::string_view path);
// How long replies for this text stay fresh; nothing when never cached.
std::optional<CacheTtl> response_cache_ttl(std::string_view text);
// Match details are kept only when they are complete; everything else is.
bool response_cacheable(std::string_view keyed_path, std::string_view body);
// SipHash-1-3 (zero key) of the body's text and one 0xFF byte.
std::uint64_t response_cache_body_hash(const std::optional<std::string>& body);

// Stores a match reply fetched elsewhere under the key the interface reads.
void response_cache_store_get(std::uint64_t match_id, std::string_view body);

}  // namespace qm::backend
