#include "c4/session_id.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

#include <fmt/format.h>

#include "store/settings.h"

namespace qm::c4 {
namespace {

void random_bytes(unsigned char* out, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t got = getrandom(out + filled, size - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      std::random_device device;
      for (; filled < size; ++filled) out[filled] = static_cast<unsigned char>(device());
    }
  }
}

}  // namespace

std::string c4_new_browser_session_id() {
  unsigned char bits[16];
  random_bytes(bits, sizeof bits);
  std::string out = "c4_";
  for (unsigned char byte : bits) out += fmt::format("{:02x}", byte);
  return out;
}

std::string c4_browser_session_id(store::AppStore* store) {
  if (store) {
    if (auto stored = store::settings_get(*store, kBrowserSessionIdKey); stored && !stored->empty()) return *stored;
  }
  std::string fresh = c4_new_browser_session_id();
  if (store) (void)store::settings_set(*store, kBrowserSessionIdKey, fresh);
  return fresh;
}

}  // namespace qm::c4
