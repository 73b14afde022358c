/*
 * Appends JSON text to a caller's string, from plain text or from a Json value of any depth.
 * append_json_value picks the writer by kind and is called again for the items of lists and
 * objects; keys and texts pass through append_json_string, which escapes them and replaces
 * ill-formed UTF-8.
 */
#include "livedoc/json_text.h"

#include "util/utf8.h"

namespace qm::livedoc {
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

bool needs_care(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

// Escapes `text`, which must be well-formed UTF-8 from `from` on when
// `valid` is set; stops at the first ill-formed byte otherwise and returns
// its position (text.size() when there was none).
std::size_t append_escaped(std::string& out, std::string_view text, std::size_t from, bool valid) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // Bytes that need no change are copied in runs, not singly. For a"b the quote flushes a, the
  // escape \" follows, run moves to 2, and the final append copies b.
  std::size_t run = from;  // start of the bytes not yet copied
  std::size_t i = from;
  while (i < text.size()) {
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
        // Writes what was good so far, so the caller can go on from exactly this position without
        // losing or repeating a byte.
        out.append(text.data() + run, i - run);
        return i;
      }
      i += length;
      continue;
    }
    out.append(text.data() + run, i - run);
    if (char escape = short_escape(c)) {
      out += '\\';
      out += escape;
    } else {
      out.append("\\u00");
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
    run = ++i;
  }
  out.append(text.data() + run, text.size() - run);
  return text.size();
}

void append_object(std::string& out, const Json& value) {
  out += '{';
  bool first = true;
  for (const auto& [key, member_value] : value.items()) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, key);
    out += ':';
    append_json_value(out, member_value);
  }
  out += '}';
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  const std::size_t bad = append_escaped(out, text, 0, false);
  // Only the part from the first bad byte on is repaired into a new string; well-formed text needs
  // none. The repaired text is passed as valid, so it is not checked again.
  if (bad < text.size()) append_escaped(out, utf8_lossy(text.substr(bad)), 0, true);
  out += '"';
}

void append_json_value(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: out.append("null"); return;
    case Json::value_t::boolean: put(out, value.get<bool>()); return;
    // Signed and unsigned numbers keep their own type, so an unsigned value above the signed
    // 64-bit maximum is not turned negative.
    case Json::value_t::number_integer: append_json_integer(out, value.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: append_json_integer(out, value.get<std::uint64_t>()); return;
    case Json::value_t::number_float: append_float64(out, value.get<double>()); return;
    case Json::value_t::string: append_json_string(out, value.get_ref<const std::string&>()); return;
    case Json::value_t::array:
      append_json_array(out, value, [](std::string& o, const Json& item) { append_json_value(o, item); });
      return;
    case Json::value_t::object: append_object(out, value); return;
    case Json::value_t::binary: out.append("null"); return;
  }
}

}  // namespace qm::livedoc
