#pragma once
// The program's one JSON writer: documents are written straight into one
// text buffer from strings with their escapes, plain decimal integers,
// floats in either layout (what the interface has always received, json.h's
// json_append_float, or the stored one of number_text.h) and any JSON value
// held as a tree. The record codecs, the live documents and the stored
// documents all write through it.
#include <charconv>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/result.h"

namespace qm {

#define QM_JSON_INLINE [[gnu::always_inline]] inline

// Appends to a string through a cursor. A document is tens of thousands of
// short pieces; the string grows ahead in large steps, each piece is a plain
// copy, and the string is cut back to what was written when the sink ends.
class TextSink {
 public:
  explicit TextSink(std::string& out, std::size_t expected = 0);
  ~TextSink() { out_.resize(used_); }
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  QM_JSON_INLINE void text(std::string_view piece) {
    std::memcpy(room(piece.size()), piece.data(), piece.size());
    used_ += piece.size();
  }
  QM_JSON_INLINE void chr(char c) {
    *room(1) = c;
    ++used_;
  }
  // At least `n` writable bytes at the cursor; `advance` then keeps what
  // was written there.
  QM_JSON_INLINE char* room(std::size_t n) {
    if (out_.size() - used_ < n) grow(n);
    return out_.data() + used_;
  }
  void advance(std::size_t n) { used_ += n; }

 private:
  void grow(std::size_t n);
  std::string& out_;
  std::size_t used_;
};

// A JSON string: the quote and the backslash escaped, the five short
// escapes, every other control character as \u00xx (lower-case hex), and
// everything else as UTF-8 without escaping. Bytes that are not UTF-8
// (game memory holds what it holds) become U+FFFD, so the document always
// parses.
void append_json_string(TextSink& out, std::string_view text);
void append_json_string(std::string& out, std::string_view text);

// Any JSON value, compact, with the same string and number rules: for a
// tree of well-formed UTF-8, the text json_dump gives.
void append_json_value(TextSink& out, const Json& value);
void append_json_value(std::string& out, const Json& value);

void append_json_float32(TextSink& out, float value);
void append_json_float64(TextSink& out, double value);
// The stored layout: number_text.h's shortest texts ("1e-5", "1e16").
void append_stored_float32(TextSink& out, float value);
void append_stored_float64(TextSink& out, double value);

template <std::integral Int>
  requires(!std::same_as<Int, bool>)
void append_json_integer(TextSink& out, Int value) {
  char* at = out.room(24);
  out.advance(static_cast<std::size_t>(std::to_chars(at, at + 24, value).ptr - at));
}

// One overload per kind of record value, so a writer reads as a list of
// keys: `put` writes the value, `member` the key text (its comma and colon
// included) and then the value.
inline void put(TextSink& out, bool value) { out.text(value ? "true" : "false"); }
inline void put(TextSink& out, float value) { append_json_float32(out, value); }
inline void put(TextSink& out, std::string_view value) { append_json_string(out, value); }
inline void put(TextSink& out, const std::string& value) { append_json_string(out, value); }
template <std::integral Int>
  requires(!std::same_as<Int, bool>)
void put(TextSink& out, Int value) {
  append_json_integer(out, value);
}
template <typename T>
void put(TextSink& out, const std::optional<T>& value) {
  if (value) put(out, *value);
  else out.text("null");
}

template <typename T>
QM_JSON_INLINE void member(TextSink& out, std::string_view key_text, const T& value) {
  out.text(key_text);
  put(out, value);
}

// "[" the items, each written by `write`, separated by commas, "]".
template <typename Range, typename Write>
void append_json_array(TextSink& out, const Range& items, Write write) {
  out.chr('[');
  bool first = true;
  for (const auto& item : items) {
    if (!first) out.chr(',');
    first = false;
    write(out, item);
  }
  out.chr(']');
}

// Runs `write` over a sink on `out`. Running out of memory is the one way a
// document can fail; `out` then goes back to what it held, so the caller
// never sees half a document. `expected` is a guess of the document's size.
template <typename Write>
Result<void> append_document(std::string& out, std::string_view what, std::size_t expected, Write write) {
  const std::size_t start = out.size();
  try {
    TextSink sink(out, expected);
    write(sink);
    return {};
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  out.resize(start);
  return Errf("out of memory while writing the {}", what);
}

}  // namespace qm
