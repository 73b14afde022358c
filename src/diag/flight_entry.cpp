/*
 * Packs the texts of one flight record into a single string and unpacks them again. The
 * constructor appends the texts in a fixed order and keeps the lengths that carry no prefix in the
 * block; record() walks the block in that same order, so the two must change together. of() only
 * wraps a full record's texts in views and hands them to the constructor.
 */
#include "diag/flight_entry.h"

#include <cstring>
#include <vector>

namespace qm::diag {
namespace {

constexpr std::size_t kRecordOverhead = 64;  // as flight_record_size counts
constexpr std::size_t kFieldOverhead = 8;

void append_length(std::string& out, std::size_t length) {
  const auto value = static_cast<std::uint32_t>(length);
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Copied out with memcpy because a length can sit at any offset, aligned or not.
std::uint32_t read_length(std::string_view texts, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, texts.data() + at, sizeof value);
  return value;
}

}  // namespace

// The level is kept as a view and not copied, so its text must outlive the entry, as the literals
// of level_upper do.
FlightEntry::FlightEntry(const Parts& parts)
    : ts_(parts.ts),
      level_(parts.level),
      target_(static_cast<std::uint32_t>(parts.target.size())),
      loc_(static_cast<std::uint32_t>(parts.loc ? parts.loc->size() : 0)),
      thread_(static_cast<std::uint32_t>(parts.thread.size())),
      msg_(static_cast<std::uint32_t>(parts.msg.size())),
      fields_(static_cast<std::uint32_t>(parts.fields.size())),
      has_loc_(parts.loc.has_value()) {
  std::size_t length = target_ + loc_ + thread_ + msg_;
  // With 13 bytes of texts and one field "a"="bc", the block takes 13 + 8 + 3 = 24 bytes while
  // size_ becomes 13 + 64 + 3 + 8 = 88.
  size_ = length + kRecordOverhead;
  for (const auto& [key, value] : parts.fields) {
    length += 2 * sizeof(std::uint32_t) + key.size() + value.size();
    size_ += key.size() + value.size() + kFieldOverhead;
  }
  texts_.reserve(length);
  texts_.append(parts.target);
  if (parts.loc) texts_.append(*parts.loc);
  texts_.append(parts.thread);
  texts_.append(parts.msg);
  for (const auto& [key, value] : parts.fields) {
    append_length(texts_, key.size());
    append_length(texts_, value.size());
    texts_.append(key);
    texts_.append(value);
  }
}

FlightEntry FlightEntry::of(const FlightRecord& record) {
  std::vector<FieldView> fields;
  fields.reserve(record.fields.size());
  for (const auto& [key, value] : record.fields) fields.emplace_back(key, value);
  std::optional<std::string_view> loc;
  if (record.loc) loc = *record.loc;
  return FlightEntry({record.ts, record.level, record.target, loc, record.thread, record.msg, fields});
}

FlightRecord FlightEntry::record() const {
  const std::string_view texts = texts_;
  std::size_t at = 0;
  auto take = [&](std::size_t length) {
    const std::string_view piece = texts.substr(at, length);
    at += length;
    return std::string(piece);
  };
  FlightRecord record;
  record.ts = ts_;
  record.level = level_;
  record.target = take(target_);
  // The flag, not the length, decides here: an empty loc and an absent one both have length 0.
  if (has_loc_) record.loc = take(loc_);
  record.thread = take(thread_);
  record.msg = take(msg_);
  for (std::uint32_t i = 0; i < fields_; ++i) {
    const std::uint32_t key = read_length(texts, at), value = read_length(texts, at + sizeof(std::uint32_t));
    at += 2 * sizeof(std::uint32_t);
    // The key is taken in a statement of its own, since the order in which call arguments are
    // evaluated is not fixed and take() moves the position.
    std::string name = take(key);
    record.fields.emplace_hint(record.fields.end(), std::move(name), take(value));
  }
  return record;
}

}  // namespace qm::diag
