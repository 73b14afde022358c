/*
 * Takes H.264 data apart and puts it together again at the byte level, without decoding a picture.
 * The decoder record is read into lists and written back from them, and packets are split from
 * either framing and written with lengths. The splitters return views into the caller's bytes,
 * which must outlive them, while the record holds copies. BitReader serves only the two functions
 * that read a parameter set's number.
 */
#include "capture/libav/h264_units.h"

namespace qm::capture {
namespace {

std::uint8_t byte_at(std::string_view bytes, std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); }

// The bits of a unit's payload with its emulation-prevention bytes
// ("00 00 03") taken out.
class BitReader {
 public:
  explicit BitReader(std::string_view unit) {
    int zeros = 0;
    for (char c : unit) {
      const auto b = static_cast<std::uint8_t>(c);
      // The count starts again after a dropped byte, so in 00 00 03 00 00 03 both threes go, while
      // in 00 00 03 03 the second stays.
      if (zeros >= 2 && b == 3) {
        zeros = 0;
        continue;
      }
      zeros = b == 0 ? zeros + 1 : 0;
      bytes_.push_back(static_cast<char>(b));
    }
  }
  std::optional<std::uint32_t> bits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      if (at_ / 8 >= bytes_.size()) return std::nullopt;
      value = (value << 1) | ((static_cast<std::uint8_t>(bytes_[at_ / 8]) >> (7 - at_ % 8)) & 1);
      ++at_;
    }
    return value;
  }
  // Counts the zeros before the first one bit, then reads that many bits more: 00101 has two zeros
  // and the tail 01, so it gives 3 + 1 = 4.
  std::optional<std::uint32_t> golomb() {
    int zeros = 0;
    while (true) {
      auto bit = bits(1);
      if (!bit) return std::nullopt;
      if (*bit) break;
      // At 31 zeros the shift and the sum below still fit 32 bits.
      if (++zeros > 31) return std::nullopt;
    }
    auto tail = bits(zeros);
    if (!tail) return std::nullopt;
    return ((1u << zeros) - 1) + *tail;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<AvcRecord> avc_record_read(std::string_view bytes) {
  if (bytes.size() < 7 || byte_at(bytes, 0) != 1) return std::nullopt;
  AvcRecord record;
  record.profile = byte_at(bytes, 1);
  record.compatibility = byte_at(bytes, 2);
  record.level = byte_at(bytes, 3);
  // The low two bits hold the size less one, so 0xff means four-byte lengths.
  record.length_size = static_cast<std::uint8_t>((byte_at(bytes, 4) & 3) + 1);
  std::size_t at = 5;
  auto sets = [&](std::size_t count, std::vector<std::string>& into) {
    for (std::size_t i = 0; i < count; ++i) {
      if (at + 2 > bytes.size()) return false;
      const std::size_t length = (std::size_t{byte_at(bytes, at)} << 8) | byte_at(bytes, at + 1);
      at += 2;
      if (at + length > bytes.size()) return false;
      into.emplace_back(bytes.substr(at, length));
      at += length;
    }
    return true;
  };
  // The count byte is stepped over before the lambda runs, so `at` already stands on the first
  // set's length. The second test makes sure the picture sets' count byte exists.
  if (!sets(byte_at(bytes, at++) & 0x1f, record.sps) || at >= bytes.size()) return std::nullopt;
  if (!sets(byte_at(bytes, at++), record.pps)) return std::nullopt;
  record.rest = std::string(bytes.substr(at));
  return record;
}

std::string avc_record_write(const AvcRecord& record) {
  std::string out;
  out += static_cast<char>(1);
  out += static_cast<char>(record.profile);
  out += static_cast<char>(record.compatibility);
  out += static_cast<char>(record.level);
  // The upper six bits are reserved and written as ones; a length size of 4 gives 0xff.
  out += static_cast<char>(0xfc | (record.length_size - 1));
  auto sets = [&](const std::vector<std::string>& list) {
    for (const std::string& set : list) {
      out += static_cast<char>(set.size() >> 8);
      out += static_cast<char>(set.size() & 0xff);
      out += set;
    }
  };
  // Three reserved one bits stand above the five-bit count, so one set gives 0xe1.
  out += static_cast<char>(0xe0 | record.sps.size());
  sets(record.sps);
  out += static_cast<char>(record.pps.size());
  sets(record.pps);
  out += record.rest;
  return out;
}

std::vector<std::string_view> annexb_units(std::string_view bytes) {
  std::vector<std::string_view> units;
  std::size_t start = std::string_view::npos;
  std::size_t i = 0;
  while (i + 2 < bytes.size()) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
      if (start != std::string_view::npos) {
        std::size_t end = i;
        while (end > start && bytes[end - 1] == 0) --end;  // the zero of a four-byte start code
        // Two start codes in a row give an empty unit, for which unit_type returns -1.
        units.push_back(bytes.substr(start, end - start));
      }
      i += 3;
      start = i;
      continue;
    }
    ++i;
  }
  // The last unit runs to the end with its trailing zeros kept; a start code with nothing after it
  // adds no unit.
  if (start != std::string_view::npos && start < bytes.size()) units.push_back(bytes.substr(start));
  return units;
}

std::optional<std::vector<std::string_view>> length_units(std::string_view bytes, std::uint8_t length_size) {
  std::vector<std::string_view> units;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (at + length_size > bytes.size()) return std::nullopt;
    std::size_t length = 0;
    // Lengths are big-endian: 00 00 01 2c is 300.
    for (std::uint8_t k = 0; k < length_size; ++k) length = (length << 8) | byte_at(bytes, at + k);
    at += length_size;
    if (at + length > bytes.size()) return std::nullopt;
    units.push_back(bytes.substr(at, length));
    at += length;
  }
  return units;
}

std::string length_prefixed(const std::vector<std::string_view>& units, std::uint8_t length_size) {
  std::string out;
  for (std::string_view unit : units) {
    // Highest byte first, the order length_units reads back.
    for (int k = length_size - 1; k >= 0; --k) out += static_cast<char>((unit.size() >> (8 * k)) & 0xff);
    out += unit;
  }
  return out;
}

std::optional<std::uint32_t> sps_id(std::string_view sps) {
  if (sps.size() < 4) return std::nullopt;
  BitReader reader(sps.substr(4));  // the header byte, the profile, its flags and the level
  return reader.golomb();
}

std::optional<std::uint32_t> pps_id(std::string_view pps) {
  if (pps.size() < 2) return std::nullopt;
  BitReader reader(pps.substr(1));
  return reader.golomb();
}

}  // namespace qm::capture
