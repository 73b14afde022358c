/*
 * Trims first and tests only the trimmed view, so " None " is refused too.
 */
#include "util/mode_label.h"

#include "util/text.h"

namespace qm {

bool mode_label_is_valid(std::string_view label) {
  const std::string_view text = trim_unicode_white_space(label);
  return !text.empty() && !iequals_ascii(text, "none") && !iequals_ascii(text, "invalid");
}

}  // namespace qm
