#include "util/mode_label.h"

#include "util/text.h"

namespace qm {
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

std::size_t white_space_prefix(std::string_view text) {
  for (std::string_view space : kWhiteSpace)
    if (text.starts_with(space)) return space.size();
  return 0;
}

std::size_t white_space_suffix(std::string_view text) {
  for (std::string_view space : kWhiteSpace)
    if (text.ends_with(space)) return space.size();
  return 0;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  while (std::size_t n = white_space_prefix(text)) text.remove_prefix(n);
  while (std::size_t n = white_space_suffix(text)) text.remove_suffix(n);
  return text;
}

}  // namespace

bool mode_label_is_valid(std::string_view label) {
  const std::string_view text = trim_unicode_white_space(label);
  return !text.empty() && !iequals_ascii(text, "none") && !iequals_ascii(text, "invalid");
}

}  // namespace qm
