#pragma once
// Small text helpers shared across subsystems.
#include <string>
#include <string_view>

namespace qm {

std::string_view trim(std::string_view text);
// `text` without Unicode White_Space characters (read as UTF-8) at either
// end: names and folders typed with a no-break space are as blank as ones
// typed with a space.
std::string_view trim_unicode_white_space(std::string_view text);
// Non-empty and only the digits 0-9.
bool all_digits(std::string_view text);
bool iequals_ascii(std::string_view a, std::string_view b);
bool icontains_ascii(std::string_view haystack, std::string_view needle);
std::string to_lower_ascii(std::string_view text);
bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);
// `text` as a debug form shows a string: in double quotes, with quotes,
// backslashes and control characters escaped (\n, \u{1b}), the rest as is.
// Log lines write text fields this way too, so no value can start a line or
// steer a terminal.
std::string debug_quoted(std::string_view text);
void append_debug_quoted(std::string& out, std::string_view text);

}  // namespace qm
