/*
 * Turns accelerator text into a platform shortcut, which is a set of modifier bits plus a key code
 * string. The text is cut at each "+", and every piece is upper-cased, so both word tables need
 * only upper-case spellings. A piece is tried as a modifier first and as a key second; modifiers
 * add up, while a later key replaces an earlier one.
 */
#include "hotkeys/accelerator.h"

#include <string>

#include "util/text.h"

namespace qm::hotkeys {
namespace {

struct Word {
  std::string_view piece;
  std::uint8_t modifier;
};

constexpr Word kModifierWords[] = {
    {"ALT", platform::kModifierAlt},     {"OPTION", platform::kModifierAlt},  {"CTRL", platform::kModifierControl},
    {"CONTROL", platform::kModifierControl}, {"SHIFT", platform::kModifierShift}, {"WIN", platform::kModifierSuper},
    {"CMD", platform::kModifierSuper},   {"META", platform::kModifierSuper},  {"SUPER", platform::kModifierSuper},
    {"COMMAND", platform::kModifierSuper},
};

struct Key {
  std::string_view piece;
  std::string_view code;
};

constexpr Key kNamedKeys[] = {
    {"'", "Quote"},       {",", "Comma"},          {"-", "Minus"},        {".", "Period"},
    {"/", "Slash"},       {";", "Semicolon"},      {"=", "Equal"},        {"[", "BracketLeft"},
    {"\\", "Backslash"},  {"]", "BracketRight"},   {"`", "Backquote"},    {"UP", "ArrowUp"},
    {"DOWN", "ArrowDown"}, {"LEFT", "ArrowLeft"},  {"RIGHT", "ArrowRight"}, {"TAB", "Tab"},
    {"SPACE", "Space"},   {"ENTER", "Enter"},      {"BACKSPACE", "Backspace"}, {"ESC", "Escape"},
    {"ESCAPE", "Escape"}, {"DEL", "Delete"},       {"DELETE", "Delete"},  {"INSERT", "Insert"},
    {"HOME", "Home"},     {"END", "End"},          {"PAGEUP", "PageUp"},  {"PAGEDOWN", "PageDown"},
};

// Only the bytes a to z change, so the result does not depend on the locale and UTF-8 bytes pass
// through untouched.
std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Expects a piece that is already upper-cased: "O" gives "KeyO" and "7" gives "Digit7", but a
// lower-case "o" would match nothing.
std::optional<std::string> key_code(std::string_view piece) {
  if (piece.size() == 1 && piece[0] >= 'A' && piece[0] <= 'Z') return std::string("Key") + piece[0];
  if (piece.size() == 1 && piece[0] >= '0' && piece[0] <= '9') return std::string("Digit") + piece[0];
  // Two or three characters with no leading zero keep n at 99 or below. "F12" gives 1 * 10 + 2 =
  // 12 and passes, while "F13" is refused.
  if (piece.size() >= 2 && piece.size() <= 3 && piece[0] == 'F' && piece[1] != '0') {
    int n = 0;
    for (char c : piece.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) return std::string(piece);
    return std::nullopt;
  }
  for (const auto& key : kNamedKeys)
    if (key.piece == piece) return std::string(key.code);
  return std::nullopt;
}

}  // namespace

std::optional<platform::Shortcut> accelerator_parse(std::string_view text) {
  platform::Shortcut shortcut;
  bool key_seen = false;
  std::optional<std::string> key;
  std::size_t start = 0;
  // A trailing "+" leaves start equal to the size, which substr still accepts and which yields one
  // empty, skipped piece. After the last piece start is size + 1, which ends the loop.
  while (start <= text.size()) {
    std::size_t plus = text.find('+', start);
    if (plus == std::string_view::npos) plus = text.size();
    std::string piece = upper_ascii(trim(text.substr(start, plus - start)));
    start = plus + 1;
    if (piece.empty()) continue;
    bool modifier = false;
    for (const auto& word : kModifierWords) {
      if (word.piece == piece) {
        shortcut.modifiers |= word.modifier;
        modifier = true;
      }
    }
    if (modifier) continue;
    key_seen = true;
    // An unknown piece also overwrites an earlier good key: "O+Foo" gives nothing, while "Foo+O"
    // gives "KeyO".
    key = key_code(piece);
  }
  if (!key_seen || !key) return std::nullopt;
  shortcut.code = std::move(*key);
  return shortcut;
}

}  // namespace qm::hotkeys
