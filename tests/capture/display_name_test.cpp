// The one rule for the names users give exports and clips.
#include <gtest/gtest.h>

#include "capture/store/display_name.h"

namespace qm::capture {
namespace {

// Gives an empty string when times is zero or less.
std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The order of the steps shows in the results: invisible characters go first, so a dash hidden
// behind one is still stripped as leading, and the cap comes last, so its cut can leave a space at
// the end.
TEST(DisplayName, RemovesWhatCannotBeSeenTrimsAndCaps) {
  // The byte sizes matter because two limits apply, 80 characters and 240 bytes. 81 euros are cut
  // to 80, which is exactly 240 bytes, while 70 snakes (280 bytes) are cut to 60, again 240 bytes.
  const std::string euro = "\u20AC";        // three bytes
  const std::string snake = "\U0001F40D";   // four bytes
  // `what` is printed on failure, since the texts themselves are often invisible.
  struct Case {
    const char* what;
    std::string text;
    std::string cleaned;
  } cases[] = {
      {"plain", "Big fight", "Big fight"},
      {"white space around", "\u00A0 Big fight \t\u3000", "Big fight"},
      {"direction override and byte order mark", "\u202E\uFEFFreel", "reel"},
      {"direction marks and isolates inside", "a\u200Eb\u200Fc\u2066d\u2069e\u061Cf", "abcdef"},
      {"zero-width characters", "z\u200Be\u200Cr\u200Do\u2060w", "zerow"},
      {"soft hyphen, tags and fillers", "so\u00ADft\U000E0041\u3164", "soft"},
      {"control characters", std::string("a") + '\0' + "b\x01" "c\x7F" "d\u0085e\nf\tg", "abcdefg"},
      {"line and paragraph separators", "one\u2028two\u2029", "onetwo"},
      {"leading dashes", "-y -i x", "y -i x"},
      {"leading dots, dashes and the spaces between", " . - .hidden - ", "hidden -"},
      {"dashes and dots inside stay", "a-b.c", "a-b.c"},
      {"invisible characters before a dash", "\u200B-rf", "rf"},
      {"nothing left", "\u202E - . \u200B", ""},
      {"ill-formed bytes", "ok\xFF", "ok\uFFFD"},
      {"80 characters", std::string(100, 'x'), std::string(80, 'x')},
      {"80 three-byte characters are 240 bytes", repeated(euro, 81), repeated(euro, 80)},
      {"240 bytes come first for four-byte characters", repeated(snake, 70), repeated(snake, 60)},
      {"the cut is not trimmed", std::string(79, 'a') + " b", std::string(79, 'a') + " "},
      {"a million characters", std::string(1'000'000, 'm'), std::string(80, 'm')},
  };
  for (const Case& c : cases) EXPECT_EQ(display_name_clean(c.text), c.cleaned) << c.what;
}

}  // namespace
}  // namespace qm::capture
