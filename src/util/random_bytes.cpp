#include "util/random_bytes.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace qm {

void random_bytes(unsigned char* out, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t got = ::getrandom(out + filled, size - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      std::random_device device;
      for (; filled < size; ++filled) out[filled] = static_cast<unsigned char>(device());
    }
  }
}

}  // namespace qm
