/*
 * Makes the random session id and keeps it in the settings, where an empty stored value counts as
 * none.
 */
#include "c4/session_id.h"

#include <fmt/format.h>

#include "store/settings.h"
#include "util/random_bytes.h"

namespace qm::c4 {
std::string c4_new_browser_session_id() {
  unsigned char bits[16];
  random_bytes(bits, sizeof bits);
  std::string out = "c4_";
  // Two padded digits per byte, so 10 becomes "0a" and the id is always 35 characters long.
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
