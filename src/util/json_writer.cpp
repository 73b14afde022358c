#include "util/json_writer.h"

#include <algorithm>

#include "util/json_number.h"
#include "util/number_text.h"
#include "util/utf8.h"

namespace qm {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The escape of a byte below 0x80, or none (0) when it is written as is.
char short_escape(unsigned char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\f': return 'f';
    case '\r': return 'r';
    default: return 0;
  }
}

// The float texts go through one scratch string per thread, whose
// capacity stays, so no float costs an allocation.
std::string& number_scratch() {
  thread_local std::string scratch;
  scratch.clear();
  return scratch;
}

bool needs_care(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

// True when none of the eight bytes at `p` needs care: most texts are plain
// ASCII, and they are passed over a word at a time.
bool plain_word(const std::uint8_t* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  auto any_zero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  const std::uint64_t below_space = (w - kOnes * 0x20) & ~w & kHigh;
  return ((w & kHigh) | below_space | any_zero(w ^ (kOnes * '"')) | any_zero(w ^ (kOnes * '\\'))) == 0;
}

// True when no byte of `text` needs care, so it is written as it stands.
bool plain_text(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8)
    if (!plain_word(bytes + i)) return false;
  for (; i < text.size(); ++i)
    if (needs_care(bytes[i])) return false;
  return true;
}

// Escapes `text`, which must be well-formed UTF-8 when `valid` is set;
// stops at the first ill-formed byte otherwise and returns its position
// (text.size() when there was none).
std::size_t append_escaped(TextSink& out, std::string_view text, bool valid) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < text.size()) {
    while (i + 8 <= text.size() && plain_word(bytes + i)) i += 8;
    if (i == text.size()) break;
    const unsigned char c = bytes[i];
    if (!needs_care(c)) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (valid) {
        ++i;
        continue;
      }
      const std::size_t length = utf8_sequence_length(bytes + i, text.size() - i);
      if (length == 0) {
        out.text(text.substr(run, i - run));
        return i;
      }
      i += length;
      continue;
    }
    out.text(text.substr(run, i - run));
    char* at = out.room(6);
    at[0] = '\\';
    if (char escape = short_escape(c)) {
      at[1] = escape;
      out.advance(2);
    } else {
      std::memcpy(at + 1, "u00", 3);
      at[4] = kHex[c >> 4];
      at[5] = kHex[c & 0xF];
      out.advance(6);
    }
    run = ++i;
  }
  out.text(text.substr(run));
  return text.size();
}

void append_object(TextSink& out, const Json& value) {
  out.chr('{');
  bool first = true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (!first) out.chr(',');
    first = false;
    append_json_string(out, it.key());
    out.chr(':');
    append_json_value(out, it.value());
  }
  out.chr('}');
}

}  // namespace

TextSink::TextSink(std::string& out, std::size_t expected) : out_(out), used_(out.size()) {
  if (expected > 0) grow(expected);
}

void TextSink::grow(std::size_t n) {
  const std::size_t size = std::max({used_ + n, 2 * out_.size(), std::size_t{256}});
  // What lies beyond the cursor is written before it is kept.
  out_.resize_and_overwrite(size, [](char*, std::size_t length) { return length; });
}

void append_json_string(TextSink& out, std::string_view text) {
  if (plain_text(text)) {
    char* at = out.room(text.size() + 2);
    at[0] = '"';
    std::memcpy(at + 1, text.data(), text.size());
    at[text.size() + 1] = '"';
    out.advance(text.size() + 2);
    return;
  }
  out.chr('"');
  const std::size_t bad = append_escaped(out, text, false);
  if (bad < text.size()) append_escaped(out, utf8_lossy(text.substr(bad)), true);
  out.chr('"');
}

void append_json_string(std::string& out, std::string_view text) {
  TextSink sink(out);
  append_json_string(sink, text);
}

void append_json_float32(TextSink& out, float value) {
  std::string& text = number_scratch();
  json_append_float(text, value);
  out.text(text);
}

void append_json_float64(TextSink& out, double value) {
  std::string& text = number_scratch();
  json_append_double(text, value);
  out.text(text);
}

void append_stored_float32(TextSink& out, float value) {
  std::string& text = number_scratch();
  append_float32(text, value);
  out.text(text);
}

void append_stored_float64(TextSink& out, double value) {
  std::string& text = number_scratch();
  append_float64(text, value);
  out.text(text);
}

void append_json_value(std::string& out, const Json& value) {
  TextSink sink(out);
  append_json_value(sink, value);
}

void append_json_value(TextSink& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: out.text("null"); return;
    case Json::value_t::boolean: put(out, value.get<bool>()); return;
    case Json::value_t::number_integer: append_json_integer(out, value.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: append_json_integer(out, value.get<std::uint64_t>()); return;
    case Json::value_t::number_float: append_json_float64(out, value.get<double>()); return;
    case Json::value_t::string: append_json_string(out, value.get_ref<const std::string&>()); return;
    case Json::value_t::array:
      append_json_array(out, value, [](TextSink& o, const Json& item) { append_json_value(o, item); });
      return;
    case Json::value_t::object: append_object(out, value); return;
    case Json::value_t::binary: out.text("null"); return;
  }
}

}  // namespace qm
