#pragma once
// Reading the monitor's own name out of its EDID block.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qm::platform {

// The name in the base block's monitor-name descriptor (tag 0xFC), with the
// line end and padding the standard asks for cut off and white space
// trimmed. Nothing when the block is shorter than 128 bytes, lacks the EDID
// header, fails its checksum, or names no monitor. Bytes outside printable
// ASCII read as '?', so the name is always valid text.
std::optional<std::string> edid_monitor_name(std::span<const std::uint8_t> edid);

}  // namespace qm::platform
