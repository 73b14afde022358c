#pragma once
// The pieces of H.264 a reel's stream copy handles itself: the parameter
// sets of an MP4's decoder record (avcC) and of an encoder's header, the
// network units of a packet in either form (start codes, or lengths as an
// MP4 holds them), and the numbers of the parameter sets.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::capture {

// An AVCDecoderConfigurationRecord.
struct AvcRecord {
  std::uint8_t profile = 0;
  std::uint8_t compatibility = 0;
  std::uint8_t level = 0;
  std::uint8_t length_size = 4;  // bytes before each unit of a packet
  std::vector<std::string> sps;
  std::vector<std::string> pps;
  std::string rest;  // what follows the lists (the high profiles' extension), kept as it is
};

std::optional<AvcRecord> avc_record_read(std::string_view bytes);
std::string avc_record_write(const AvcRecord& record);

// The units of a start-code stream ("00 00 01" or "00 00 00 01" before each).
std::vector<std::string_view> annexb_units(std::string_view bytes);
// The units of an MP4 packet; nothing when a length runs past its end.
std::optional<std::vector<std::string_view>> length_units(std::string_view bytes, std::uint8_t length_size);
// The units written with lengths of `length_size` bytes.
std::string length_prefixed(const std::vector<std::string_view>& units, std::uint8_t length_size);

inline int unit_type(std::string_view unit) { return unit.empty() ? -1 : static_cast<unsigned char>(unit[0]) & 0x1f; }
inline constexpr int kUnitIdr = 5;
inline constexpr int kUnitSei = 6;
inline constexpr int kUnitSps = 7;
inline constexpr int kUnitPps = 8;

// The number a sequence or picture parameter set gives itself (the first
// Exp-Golomb number after its fixed fields).
std::optional<std::uint32_t> sps_id(std::string_view sps);
std::optional<std::uint32_t> pps_id(std::string_view pps);

}  // namespace qm::capture
