#pragma once
// Whether a game-mode or match-mode label names a real mode. The game fills
// unset modes with "none" or "invalid"; live reports, auto-capture, the
// build lab and the commands all ask the same question of the same labels.
#include <string_view>

namespace qm {

// Valid when, trimmed of Unicode White_Space (read as UTF-8), the label is
// not empty and is neither "none" nor "invalid" (ASCII case ignored). Only
// those two words are refused: "none1" or "invalidish" name a mode.
bool mode_label_is_valid(std::string_view label);

}  // namespace qm
