/*
 * One fill loop supplies the random bytes, which the hex text then spells out. The comparison of
 * two strings stands apart and shares nothing with it.
 */
#include "util/random_bytes.h"

#include <sys/random.h>

#include <cerrno>
#include <random>
#include <vector>

namespace qm {

void random_bytes(unsigned char* out, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    // The kernel may return fewer bytes than asked or be interrupted by a signal, so each round
    // asks for what is still missing and EINTR goes round again.
    ssize_t got = ::getrandom(out + filled, size - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      std::random_device device;
      for (; filled < size; ++filled) out[filled] = static_cast<unsigned char>(device());
    }
  }
}

std::string random_hex(std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::vector<unsigned char> bytes(size);
  random_bytes(bytes.data(), bytes.size());
  std::string out;
  out.reserve(2 * size);
  for (unsigned char byte : bytes) {
    // High half first: 0xA7 becomes "a7".
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
  }
  return out;
}

bool secret_equal(std::string_view sent, std::string_view ours) {
  if (sent.size() != ours.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) diff |= static_cast<unsigned char>(sent[i] ^ ours[i]);
  return diff == 0;
}

}  // namespace qm
