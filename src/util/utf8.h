#pragma once
// UTF-8, once for the whole program: validity, the lossy conversion of bytes
// into text and cutting text to a number of characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// The length of the well-formed sequence that starts `data` (1 to 4), or 0.
std::size_t utf8_sequence_length(const std::uint8_t* data, std::size_t size);

bool utf8_valid(const std::uint8_t* data, std::size_t size);
bool utf8_valid(std::string_view bytes);

// Ill-formed input becomes U+FFFD by the standard's rule (WHATWG, "maximal
// subpart"): the longest start of a sequence that could still have been
// valid is replaced as one unit, every other bad byte on its own.
std::string utf8_lossy(std::string_view bytes);

// The first `count` characters of the text; a byte of an ill-formed
// sequence counts as one character.
std::string utf8_prefix(std::string_view text, std::size_t count);

// The length of the longest head of `text`, at most `limit` bytes, that does
// not end inside a character: a sequence the cut would split is left out
// whole. Only the bytes before the cut are looked at, so this also serves a
// buffer whose rest was lost.
std::size_t utf8_cut_length(std::string_view text, std::size_t limit);

}  // namespace qm
