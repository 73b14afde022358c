/*
 * Keeps backend replies in a map bounded by entry count and body bytes, and decides which replies
 * belong there, under which key and for how long. The public methods take the mutex, and bytes_
 * must change with every insertion and erasure or the size limit drifts. response_cache_store_get
 * shows the full order: derive the key, check the body, get the lifetime, insert.
 */
#include "backend/response_cache.h"

#include <algorithm>

#include "backend/config.h"
#include "diag/session_identity.h"
#include "util/json.h"
#include "util/json_depth.h"
#include "util/text.h"

namespace qm::backend {
namespace {

using std::chrono::seconds;

std::string_view last_segment(std::string_view text) {
  std::size_t slash = text.rfind('/');
  return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::optional<std::string> ResponseCache::lookup(const std::string& key, MonoTime now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  // Fresh means strictly younger than the ttl: an entry with a ttl of 300 s is expired at exactly
  // 300 s.
  if (now - it->second.stored_at < it->second.ttl) return it->second.body;
  bytes_ -= it->second.body.size();
  entries_.erase(it);
  return std::nullopt;
}

// The caller must already hold mutex_, which is not recursive. The test asks whether one more
// entry would fit, so 512 entries under a limit of 512 count as full. Expired entries then all go
// in a single pass, even if dropping one would have been enough.
void ResponseCache::make_room(std::size_t incoming, MonoTime now) {
  auto full = [&] { return entries_.size() >= max_entries_ || bytes_ + incoming > max_bytes_; };
  if (!full()) return;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (now - it->second.stored_at >= it->second.ttl) {
      bytes_ -= it->second.body.size();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  // Since insert refuses a body larger than max_bytes_, an emptied map has room for the new one.
  while (!entries_.empty() && full()) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second.stored_at < b.second.stored_at;
    });
    bytes_ -= oldest->second.body.size();
    entries_.erase(oldest);
  }
}

void ResponseCache::insert(const std::string& key, CacheTtl ttl, std::string body, MonoTime now) {
  std::lock_guard lock(mutex_);
  // The old entry goes first, even if the new body then proves too large, so an outdated reply is
  // not served. It also has to go because emplace does not overwrite an existing key.
  if (auto it = entries_.find(key); it != entries_.end()) {
    bytes_ -= it->second.body.size();
    entries_.erase(it);
  }
  if (body.size() > max_bytes_) return;
  make_room(body.size(), now);
  // The size must be counted before the next line moves the body away.
  bytes_ += body.size();
  entries_.emplace(key, Entry{std::move(body), now, ttl});
}

std::size_t ResponseCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

ResponseCache& response_cache() {
  // Allocated once and not destroyed at exit, so a thread still running then does not meet a dead
  // cache.
  static ResponseCache* cache = new ResponseCache();
  return *cache;
}

std::string response_cache_key(std::string_view path) {
  if (contains(path, "/match/") && !contains(path, "?") && all_digits(last_segment(path)))
    return std::string(path) + "?version=3";
  return std::string(path);
}

std::optional<CacheTtl> response_cache_ttl(std::string_view text) {
  // Tested first because such a path may also contain "/profile/" or "/match/" and would otherwise
  // be given a lifetime.
  if (contains(text, "/mvp-estimator") || contains(text, "/expected-performance")) return std::nullopt;
  if (contains(text, "/profile/")) return seconds(300);
  if (contains(text, "/match/")) return seconds(600);
  return std::nullopt;
}

bool response_cacheable(std::string_view keyed_path, std::string_view body) {
  // Cutting the query lets "/match/5?version=3" be recognised as a match detail again; without a
  // '?' the whole path is kept.
  std::string_view base = keyed_path.substr(0, keyed_path.find('?'));
  if (!contains(base, "/match/") || !all_digits(last_segment(base))) return true;
  auto parsed = json_parse_untrusted(body);
  if (!parsed || !parsed->is_object()) return false;
  const Json* players = json_member(*parsed, "players");
  const Json* duration = json_member(*parsed, "matchDurationSeconds");
  if (!players || !players->is_array() || players->empty()) return false;
  if (!duration || !duration->is_number_integer()) return false;
  // The upper bound gives both branches the same rule: a positive number that fits a signed 64-bit
  // integer.
  if (duration->is_number_unsigned()) {
    auto value = duration->get<std::uint64_t>();
    return value > 0 && value <= static_cast<std::uint64_t>(INT64_MAX);
  }
  return duration->get<std::int64_t>() > 0;
}

std::uint64_t response_cache_body_hash(const std::optional<std::string>& body) {
  std::string bytes = body.value_or("");
  // An absent body and an empty one hash alike, since both become this single byte.
  bytes.push_back('\xFF');
  return diag::siphash13(0, 0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

void response_cache_store_get(std::uint64_t match_id, std::string_view body) {
  std::string keyed = response_cache_key("/match/" + std::to_string(match_id));
  if (!response_cacheable(keyed, body)) return;
  auto ttl = response_cache_ttl(keyed);
  if (!ttl) return;
  // Match 5 is stored as "GET:/match/5?version=3" for 600 seconds.
  response_cache().insert("GET:" + keyed, *ttl, std::string(body));
}

}  // namespace qm::backend
