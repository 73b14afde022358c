#pragma once
// Secrets of this program in the desktop's Secret Service (GNOME Keyring,
// KWallet), one item per service and account name. Every call talks to the
// service afresh; nothing is cached here.
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::platform {

struct SecretError {
  // No Secret Service answers on this session bus (or there is no bus):
  // the caller may keep its secrets elsewhere for the session.
  bool service_unavailable = false;
  std::string text;
};

template <typename T>
using SecretResult = std::expected<T, SecretError>;

// The stored secret, or nothing when no item exists.
SecretResult<std::optional<std::string>> secret_lookup(std::string_view service, std::string_view account);
SecretResult<void> secret_store(std::string_view service, std::string_view account, std::string_view secret);
// True when an item was removed, false when there was none.
SecretResult<bool> secret_clear(std::string_view service, std::string_view account);

}  // namespace qm::platform
