/*
 * Trims, compares, searches, lowers and quotes text byte by byte, without regard to the locale.
 * Case folding touches only A to Z, so the bytes of other UTF-8 letters must match exactly. The
 * trims return views into the caller's text, which must outlive them, while lowering and quoting
 * build new text.
 */
#include "util/text.h"

#include <algorithm>

#include <fmt/format.h>

namespace qm {
namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

namespace {

// Every White_Space code point, as UTF-8.
constexpr std::string_view kWhiteSpace[] = {
    "\t", "\n", "\v", "\f", "\r", " ",
    "\xC2\x85",                                                  // next line
    "\xC2\xA0",                                                  // no-break space
    "\xE1\x9A\x80",                                              // ogham space mark
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",  // en quad .. hair space
    "\xE2\x80\xA8", "\xE2\x80\xA9",                              // line and paragraph separators
    "\xE2\x80\xAF",                                              // narrow no-break space
    "\xE2\x81\x9F",                                              // medium mathematical space
    "\xE3\x80\x80",                                              // ideographic space
};

// Gives the byte length of the white space character the text begins with; 0 ends the trimming
// loop. No entry of the table begins another, so their order does not matter.
std::size_t white_space_prefix(std::string_view text) {
  for (std::string_view space : kWhiteSpace)
    if (text.starts_with(space)) return space.size();
  return 0;
}

// Matches whole encodings, not single bytes: U+0420 is D0 A0 and ends in the same byte as the
// no-break space, C2 A0, yet stays.
std::size_t white_space_suffix(std::string_view text) {
  for (std::string_view space : kWhiteSpace)
    if (text.ends_with(space)) return space.size();
  return 0;
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  while (std::size_t n = white_space_prefix(text)) text.remove_prefix(n);
  while (std::size_t n = white_space_suffix(text)) text.remove_suffix(n);
  return text;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many bytes from `b` as `a` has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool icontains_ascii(std::string_view haystack, std::string_view needle) {
  // Without this, an empty needle in an empty haystack would give false, since the search then
  // returns the end.
  if (needle.empty()) return true;
  auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                        [](char x, char y) { return lower(x) == lower(y); });
  return it != haystack.end();
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

void append_debug_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative where char is signed and get
  // escaped as control characters below.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
        else out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

std::string debug_quoted(std::string_view text) {
  std::string out;
  // Room for the text and its two quotes; escapes may still make it grow.
  out.reserve(text.size() + 2);
  append_debug_quoted(out, text);
  return out;
}

}  // namespace qm

namespace qm {

// An empty text needs its own check, as the search finds no other character there either.
bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace qm
