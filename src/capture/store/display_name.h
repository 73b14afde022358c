#pragma once
// The one rule for names the user gives things the program then shows or
// writes to disk: export file names and clip titles. What cannot be seen or
// reorders what is seen is removed (control characters, direction marks and
// overrides, zero-width and other invisible characters), white space is
// trimmed, leading dashes and dots go (a name never reads as an option or a
// hidden file), and the length is capped so that a name always fits a file
// name with room for a counter and an extension.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qm::capture {

// At most this many Unicode scalar values...
inline constexpr std::size_t kDisplayNameMaxChars = 80;
// ...and at most this many bytes of UTF-8.
inline constexpr std::size_t kDisplayNameMaxBytes = 240;

// The cleaned name, empty when nothing is left. Ill-formed UTF-8 counts as
// U+FFFD. The cut at the cap is not trimmed again.
std::string display_name_clean(std::string_view text);

// A clip's title as display_name_clean leaves it; nothing for an absent
// title or one that leaves nothing. Titles are cleaned where they are set
// and again where the library is read, so a title stored before the rule
// (or by another program) is never longer than the rule allows.
std::optional<std::string> clip_title_normalise(const std::optional<std::string>& title);

}  // namespace qm::capture
