#include "capture/store/display_name.h"

#include <cstdint>

#include "util/text.h"
#include "util/utf8.h"

namespace qm::capture {
namespace {

// Characters that draw nothing or change how the rest is drawn.
bool invisible(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // C0, DEL, C1
  switch (c) {
    case 0x00AD:                  // soft hyphen
    case 0x034F:                  // combining grapheme joiner
    case 0x061C:                  // Arabic letter mark
    case 0x115F: case 0x1160:     // Hangul fillers
    case 0x180E:                  // Mongolian vowel separator
    case 0x2028: case 0x2029:     // line and paragraph separators
    case 0x3164: case 0xFFA0:     // Hangul fillers
    case 0xFEFF:                  // zero-width no-break space
      return true;
    default: break;
  }
  return (c >= 0x200B && c <= 0x200F)      // zero-width space, joiners, direction marks
         || (c >= 0x202A && c <= 0x202E)   // embeddings and overrides
         || (c >= 0x2060 && c <= 0x206F)   // word joiner, invisible operators, isolates
         || (c >= 0xFFF9 && c <= 0xFFFB)   // interlinear annotation
         || (c >= 0xE0000 && c <= 0xE007F);  // tags
}

// The scalar value of the well-formed sequence at the start of `text`
// (`length` bytes long).
char32_t scalar_at(std::string_view text, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  if (length == 1) return byte(0);
  char32_t value = byte(0) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(i) & 0x3F);
  return value;
}

// Never 0: the text went through utf8_lossy, but a stray byte still moves on.
std::size_t sequence_length(std::string_view text) {
  const std::size_t length = utf8_sequence_length(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return length == 0 ? 1 : length;
}

std::string_view without_leading_dashes_and_dots(std::string_view text) {
  for (;;) {
    const std::size_t before = text.size();
    while (!text.empty() && (text.front() == '-' || text.front() == '.')) text.remove_prefix(1);
    text = trim_unicode_white_space(text);
    if (text.size() == before) return text;
  }
}

}  // namespace

std::string display_name_clean(std::string_view raw) {
  const std::string text = utf8_lossy(raw);
  std::string visible;
  visible.reserve(text.size());
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t length = sequence_length(rest);
    if (!invisible(scalar_at(rest, length))) visible.append(rest.substr(0, length));
    rest.remove_prefix(length);
  }
  const std::string_view name = without_leading_dashes_and_dots(trim_unicode_white_space(visible));
  std::string out;
  std::size_t chars = 0;
  for (std::string_view rest = name; !rest.empty() && chars < kDisplayNameMaxChars; ++chars) {
    const std::size_t length = sequence_length(rest);
    if (out.size() + length > kDisplayNameMaxBytes) break;
    out.append(rest.substr(0, length));
    rest.remove_prefix(length);
  }
  return out;
}

std::optional<std::string> clip_title_normalise(const std::optional<std::string>& title) {
  if (!title) return std::nullopt;
  std::string cleaned = display_name_clean(*title);
  if (cleaned.empty()) return std::nullopt;
  return cleaned;
}

}  // namespace qm::capture
