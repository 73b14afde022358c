/*
 * Wraps the JSON library so that parse failures come back as results and lookups as empty values.
 * The typed getters all go through json_member and add their own type check.
 */
#include "util/json.h"

#include "util/json_parse_count.h"

namespace qm {
namespace {

// Each thread counts its own parses, so no lock is needed and json_parse_count reports the calling
// thread alone.
thread_local std::uint64_t parses = 0;

}  // namespace

std::uint64_t json_parse_count() { return parses; }

Result<Json> json_parse(std::string_view text) {
  // Counted before parsing, so failed attempts are included.
  ++parses;
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return Err(e.what());
  }
}

std::string json_dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The pointer refers into `object`, so it must not outlive it or a change to it.
const Json* json_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<bool> json_bool(const Json& object, std::string_view key) {
  const Json* member = json_member(object, key);
  if (!member || !member->is_boolean()) return std::nullopt;
  return member->get<bool>();
}

std::optional<std::string> json_string(const Json& object, std::string_view key) {
  const Json* member = json_member(object, key);
  if (!member || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

std::optional<std::int64_t> json_int(const Json& object, std::string_view key) {
  const Json* member = json_member(object, key);
  if (!member || !member->is_number_integer()) return std::nullopt;
  // A value such as 9223372036854775808 is an integer but exceeds the signed range, and the
  // conversion below would turn it negative.
  if (member->is_number_unsigned() && member->get<std::uint64_t>() > INT64_MAX) return std::nullopt;
  return member->get<std::int64_t>();
}

}  // namespace qm

namespace qm {

// Returns a copy; a missing member and one that holds null look the same to the caller.
Json json_member_or_null(const Json& object, std::string_view key) {
  const Json* member = json_member(object, key);
  return member ? *member : Json(nullptr);
}

}  // namespace qm
