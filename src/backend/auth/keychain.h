#pragma once
// The two secrets this program keeps in the desktop's credential store,
// under the service "quillmarsh-rarivuzaz": the signed-in user's app token
// ("appToken") and the anonymous install token ("installToken"). Where no
// Secret Service answers, they are kept in memory for the session (with one
// warning) and never written to a plain file.
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::backend {

inline constexpr std::string_view kCredentialService = "quillmarsh-rarivuzaz";
inline constexpr std::string_view kAppTokenEntry = "appToken";
inline constexpr std::string_view kInstallTokenEntry = "installToken";

class KeychainEntry {
 public:
  explicit KeychainEntry(std::string_view account) : account_(account) {}
  // The secret, or nothing when the entry does not exist.
  Result<std::optional<std::string>> get() const;
  Result<void> set(std::string_view secret) const;
  // True when an entry was removed.
  Result<bool> remove() const;

 private:
  std::string account_;
};

KeychainEntry keychain_entry();
KeychainEntry install_token_entry();

// What a fresh read of the stored app token found.
struct StoredToken {
  enum class Kind { Token, Absent, Error } kind = Kind::Absent;
  std::string value;  // the token, or the store's error text
};
StoredToken keychain_read_app_token();

// The signed-in user's token as requests see it: cached in memory once the
// store has been read (or a sign-in set it); while the store fails it is
// read again at most once a minute.
std::optional<std::string> app_token_current();
void app_token_cache_set(std::optional<std::string> token);

// Signs the process out: the cached token becomes absent and the stored
// entry is deleted. The error, when the entry could not be deleted, is the
// store's; the session stays signed out either way.
Result<void> app_token_forget();

// Forgets only when `token` is still the current one: a validation that
// began before a newer sign-in must not throw that sign-in away. True when
// it forgot; the delete error is passed back as for app_token_forget.
Result<bool> app_token_forget_if_current(const std::string& token);

// Caches and stores a token from a completed sign-in, as one step against
// a concurrent forget. The error is the store's; the cached copy is set
// regardless, so the sign-in holds for this run.
Result<void> app_token_sign_in(const std::string& token);

}  // namespace qm::backend
