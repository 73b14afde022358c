#pragma once
// The pieces the live documents are written from, straight into one text
// buffer: strings with the documents' escapes, plain decimal integers,
// floats by the shortest-number rule and any JSON value held as a tree.
#include <charconv>
#include <concepts>
#include <new>
#include <stdexcept>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/number_text.h"
#include "util/result.h"

namespace qm::livedoc {

// A JSON string: the quote and the backslash escaped, the five short
// escapes, every other control character as \u00xx (lower-case hex), and
// everything else as UTF-8 without escaping. Bytes that are not UTF-8
// (game memory holds what it holds) become U+FFFD, so the document always
// parses.
void append_json_string(std::string& out, std::string_view text);

// Any JSON value, compact, with the same string and number rules; a double
// goes through the shortest float64 text.
void append_json_value(std::string& out, const Json& value);

template <std::integral Int>
  requires(!std::same_as<Int, bool>)
void append_json_integer(std::string& out, Int value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// One overload per kind of record value, so a writer reads as a list of
// keys: `put` writes the value, `member` the key text (its comma and colon
// included) and then the value.
inline void put(std::string& out, bool value) { out.append(value ? "true" : "false"); }
inline void put(std::string& out, float value) { append_float32(out, value); }
inline void put(std::string& out, std::string_view value) { append_json_string(out, value); }
inline void put(std::string& out, const std::string& value) { append_json_string(out, value); }
template <std::integral Int>
  requires(!std::same_as<Int, bool>)
void put(std::string& out, Int value) {
  append_json_integer(out, value);
}
template <typename T>
void put(std::string& out, const std::optional<T>& value) {
  if (value) put(out, *value);
  else out.append("null");
}

template <typename T>
void member(std::string& out, std::string_view key_text, const T& value) {
  out.append(key_text);
  put(out, value);
}

// "[" the items, each written by `write`, separated by commas, "]".
template <typename Range, typename Write>
void append_json_array(std::string& out, const Range& items, Write write) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    write(out, item);
  }
  out += ']';
}

// Runs `write` over `out`. Running out of memory is the one way a document
// can fail; `out` then goes back to what it held, so the caller never sees
// half a document.
template <typename Write>
Result<void> append_document(std::string& out, std::string_view what, Write write) {
  const std::size_t start = out.size();
  try {
    write(out);
    return {};
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  out.resize(start);
  return Errf("out of memory while writing the {}", what);
}

}  // namespace qm::livedoc
