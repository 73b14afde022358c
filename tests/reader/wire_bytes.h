/*
 * Encodes protobuf wire-format messages as plain byte vectors. A field is its key followed by its
 * value, joined by cat(); keys, integers and lengths go through varint(), while f32field() writes
 * four raw bytes. Messages grow from the inside out: lfield() writes the length of a finished
 * body, so the in_ wrappers take the inner bytes and add a key and a length per level.
 */
#pragma once
// Building wire bytes by hand for tests, independent of the codec under test:
// hex text, keys, varints and length-delimited fields.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace qm::test {

using ByteVec = std::vector<std::uint8_t>;

// "12 03 08 01" (blanks optional).
inline ByteVec hex(std::string_view text) {
  ByteVec out;
  // The first digit of a pair, or -1 when none is waiting. Other characters are skipped even
  // inside a pair, and an odd last digit is dropped: "12 3" gives just 12.
  int high = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

inline std::string to_hex(const ByteVec& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) out += fmt::format("{}{:02X}", i ? " " : "", bytes[i]);
  return out;
}

inline ByteVec varint(std::uint64_t value) {
  ByteVec out;
  while (value >= 0x80) {
    // The cast keeps the low seven bits plus the mark that more bytes follow: 300 gives AC, then
    // 02.
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
  return out;
}

inline ByteVec cat(std::initializer_list<ByteVec> parts) {
  ByteVec out;
  for (const ByteVec& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Widened before the shift, since 32 bits would lose the top three bits of a large number. key(25,
// 2) is 202, written CA 01.
inline ByteVec key(std::uint32_t number, unsigned wire) { return varint(std::uint64_t{number} << 3 | wire); }

inline ByteVec vfield(std::uint32_t number, std::uint64_t value) { return cat({key(number, 0), varint(value)}); }

// Takes the float's bit pattern and writes the lowest byte first: 1.0f, passed as 0x3F800000,
// gives 00 00 80 3F.
inline ByteVec f32field(std::uint32_t number, std::uint32_t bits) {
  return cat({key(number, 5), ByteVec{std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16),
                                      std::uint8_t(bits >> 24)}});
}

inline ByteVec lfield(std::uint32_t number, const ByteVec& body) {
  return cat({key(number, 2), varint(body.size()), body});
}

// Wrappers that place a message's bytes where the schema nests it.
inline ByteVec in_info(const ByteVec& info) { return lfield(2, info); }
inline ByteVec in_player(const ByteVec& player) { return in_info(lfield(4, player)); }
inline ByteVec in_paths(const ByteVec& paths) { return in_info(lfield(12, paths)); }
inline ByteVec in_path(const ByteVec& path) { return in_paths(lfield(5, path)); }
inline ByteVec in_matrix(const ByteVec& matrix) { return in_info(lfield(13, matrix)); }
inline ByteVec in_hero(const ByteVec& hero) { return in_player(lfield(25, hero)); }
// The item sits two levels below the hero: a body of 08 01 becomes 12 04 0A 02 08 01 inside it.
inline ByteVec in_item(const ByteVec& item) { return in_hero(lfield(2, lfield(1, item))); }
inline ByteVec in_stats(const ByteVec& stats) { return in_player(lfield(5, stats)); }

}  // namespace qm::test
