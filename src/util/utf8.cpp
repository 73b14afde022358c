/*
 * Checks, repairs and cuts UTF-8 by walking it sequence by sequence. sequence_shape holds the
 * rules for the lead byte and the range of the second byte; utf8_sequence_length applies them to a
 * whole sequence, and validation, lossy conversion and prefixes step by its result, where 0 means
 * ill-formed, cut short or empty. utf8_cut_length instead looks backwards from the cut and needs
 * only the shape of the last lead byte.
 */
#include "util/utf8.h"

#include <algorithm>
#include <cstring>

namespace qm {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

const std::uint8_t* bytes_of(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

// The allowed range of the byte after `lead`, and how many continuation
// bytes follow the lead; 0 when `lead` starts no sequence.
std::size_t sequence_shape(std::uint8_t lead, std::uint8_t& min2, std::uint8_t& max2) {
  min2 = 0x80;
  max2 = 0xBF;
  // 0xC0 and 0xC1 are left out since they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) min2 = 0xA0;       // overlong
    else if (lead == 0xED) max2 = 0x9F;  // surrogates
    return 2;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) min2 = 0x90;       // overlong
    else if (lead == 0xF4) max2 = 0x8F;  // above U+10FFFF
    return 3;
  }
  return 0;
}

}  // namespace

std::size_t utf8_sequence_length(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t lead = data[0];
  if (lead < 0x80) return 1;
  std::uint8_t min2, max2;
  std::size_t extra = sequence_shape(lead, min2, max2);
  // The size test comes before data[1] is read, so a sequence cut off by the end counts as
  // ill-formed.
  if (extra == 0 || size <= extra || data[1] < min2 || data[1] > max2) return 0;
  for (std::size_t k = 2; k <= extra; ++k)
    if ((data[k] & 0xC0) != 0x80) return 0;
  return extra + 1;
}

bool utf8_valid(const std::uint8_t* data, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    // Eight ASCII bytes at a time: most text is ASCII.
    if (i + 8 <= size) {
      std::uint64_t chunk;
      std::memcpy(&chunk, data + i, 8);
      if ((chunk & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const std::size_t length = utf8_sequence_length(data + i, size - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool utf8_valid(std::string_view bytes) { return utf8_valid(bytes_of(bytes), bytes.size()); }

std::string utf8_lossy(std::string_view bytes) {
  const std::uint8_t* p = bytes_of(bytes);
  const std::size_t n = bytes.size();
  std::string out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    if (std::size_t length = utf8_sequence_length(p + i, n - i)) {
      out.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    std::uint8_t min2, max2;
    std::size_t need = sequence_shape(p[i], min2, max2);
    std::size_t j = i + 1;
    // Finds how far the broken sequence was still plausible: for E2 82 41 it takes E2 82 as one
    // replacement and leaves 41 to be read as "A". With need 0 only the one byte is taken, so the
    // outer loop still advances.
    for (std::size_t got = 0; got < need && j < n; ++got, ++j) {
      bool fits = got == 0 ? (p[j] >= min2 && p[j] <= max2) : (p[j] & 0xC0) == 0x80;
      if (!fits) break;
    }
    out += kReplacement;
    i = j;
  }
  return out;
}

std::string utf8_prefix(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) {
    std::size_t length = utf8_sequence_length(bytes_of(text) + i, text.size() - i);
    i += length == 0 ? 1 : length;
  }
  return std::string(text.substr(0, i));
}

std::size_t utf8_cut_length(std::string_view text, std::size_t limit) {
  const std::uint8_t* p = bytes_of(text);
  const std::size_t end = std::min(limit, text.size());
  std::size_t start = end;  // just after the lead byte of the last sequence
  std::size_t continuations = 0;
  while (start > 0 && continuations < 3 && (p[start - 1] & 0xC0) == 0x80) {
    --start;
    ++continuations;
  }
  if (start == 0) return end;
  std::uint8_t min2, max2;
  const std::size_t extra = sequence_shape(p[start - 1], min2, max2);
  // For 61 E2 82 AC and limit 3, one continuation byte follows E2, which needs two, so the result
  // is 1; at limit 4 both are there and it stays 4.
  return extra > continuations ? start - 1 : end;
}

}  // namespace qm
