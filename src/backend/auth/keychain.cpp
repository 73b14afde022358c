/*
 * Keeps the two tokens in the desktop's credential store, or in a memory vault once that service
 * proves missing, and caches the app token for requests. KeychainEntry does the storage and
 * chooses between store and vault on each call. The app_token functions sit above it and share one
 * TokenState, whose cache is what app_token_current answers from. Sign-in and forget change the
 * cache first and the store second, both under `sign_in_mutex`.
 */
#include "backend/auth/keychain.h"

#include <atomic>
#include <map>
#include <mutex>

#include "diag/log.h"
#include "platform/credential_store.h"
#include "util/time.h"

namespace qm::backend {
namespace {

constexpr std::string_view kTarget = QM_TARGET("backend::auth");
constexpr std::uint64_t kStoreRetryMs = 60'000;

// Secrets held for the session when the desktop has no Secret Service.
// Once a call finds the service missing, the rest of the run stays here:
// flipping between the two would make a token appear and vanish.
struct MemoryVault {
  std::mutex mutex;
  bool active = false;
  std::map<std::string, std::string, std::less<>> items;
};

MemoryVault& vault() {
  static MemoryVault* v = new MemoryVault();
  return *v;
}

// The lock is released on return, so callers can take it again for the items. `active` only goes
// from false to true, so a true answer stays right.
bool vault_active() {
  std::lock_guard lock(vault().mutex);
  return vault().active;
}

void vault_activate(const std::string& why) {
  std::lock_guard lock(vault().mutex);
  // Several threads can find the service missing at once; the first one logs and the rest return
  // here.
  if (vault().active) return;
  vault().active = true;
  log::warn(kTarget, "credential store: no Secret Service available ({}); tokens are kept in memory for this session only",
            why);
}

// Only the error's text is carried over, so `service_unavailable` has to be tested before this
// conversion. A void result has no value to move, hence the compile-time branch.
template <typename T>
Result<T> secret_result(platform::SecretResult<T> result) {
  if (result) {
    if constexpr (std::is_void_v<T>) return Ok();
    else return std::move(*result);
  }
  return Err(result.error().text);
}

// `loaded` means that `cached` can be relied on, even when it is empty: that is a known absence.
// Where both mutexes are needed, `sign_in_mutex` is taken first.
struct TokenState {
  std::mutex mutex;  // the token lock: guards `cached` only
  std::optional<std::string> cached;
  std::atomic<bool> loaded{false};
  std::atomic<std::uint64_t> last_read_ms{0};
  // Orders a sign-in's set-and-store against a forget, so a forget decided
  // on an old token never lands between the two halves of a new sign-in.
  std::mutex sign_in_mutex;
};

TokenState& token_state() {
  static TokenState* state = new TokenState();
  return *state;
}

}  // namespace

Result<std::optional<std::string>> KeychainEntry::get() const {
  if (!vault_active()) {
    auto found = platform::secret_lookup(kCredentialService, account_);
    // Any answer from the service ends here, including "not found" and errors such as a refusal.
    // Only a missing service falls through to the vault.
    if (found || !found.error().service_unavailable) return secret_result(std::move(found));
    vault_activate(found.error().text);
  }
  std::lock_guard lock(vault().mutex);
  auto it = vault().items.find(account_);
  if (it == vault().items.end()) return std::optional<std::string>{};
  return std::optional<std::string>(it->second);
}

Result<void> KeychainEntry::set(std::string_view secret) const {
  if (!vault_active()) {
    auto stored = platform::secret_store(kCredentialService, account_, secret);
    if (stored || !stored.error().service_unavailable) return secret_result(std::move(stored));
    // The secret goes into the vault within this same call, so the caller sees success and loses
    // nothing by the switch.
    vault_activate(stored.error().text);
  }
  std::lock_guard lock(vault().mutex);
  vault().items[account_] = std::string(secret);
  return Ok();
}

Result<bool> KeychainEntry::remove() const {
  if (!vault_active()) {
    auto removed = platform::secret_clear(kCredentialService, account_);
    if (removed || !removed.error().service_unavailable) return secret_result(std::move(removed));
    vault_activate(removed.error().text);
  }
  std::lock_guard lock(vault().mutex);
  return vault().items.erase(account_) > 0;
}

KeychainEntry keychain_entry() { return KeychainEntry(kAppTokenEntry); }
KeychainEntry install_token_entry() { return KeychainEntry(kInstallTokenEntry); }

StoredToken keychain_read_app_token() {
  auto found = keychain_entry().get();
  if (!found) return {StoredToken::Kind::Error, found.error()};
  if (!*found) return {StoredToken::Kind::Absent, {}};
  return {StoredToken::Kind::Token, std::move(**found)};
}

void app_token_cache_set(std::optional<std::string> token) {
  TokenState& s = token_state();
  {
    std::lock_guard lock(s.mutex);
    s.cached = std::move(token);
  }
  // Set after the token is in place: the other way round, a reader could see `loaded` and pick up
  // the old value.
  s.loaded = true;
}

std::optional<std::string> app_token_current() {
  TokenState& s = token_state();
  auto cached_copy = [&] {
    std::lock_guard lock(s.mutex);
    return s.cached;
  };
  if (s.loaded) return cached_copy();
  std::uint64_t now = unix_ms_now();
  std::uint64_t last = s.last_read_ms;
  // With a last read at 100000, a call at 130000 gets the cached copy and one at 160000 reads
  // again. The min keeps the unsigned difference from wrapping when the clock was set back.
  if (now - std::min(now, last) < kStoreRetryMs) return cached_copy();
  // Noted before the read, so callers that arrive during a slow one use the cache instead of
  // queueing up another.
  s.last_read_ms = now;
  StoredToken stored = keychain_read_app_token();
  switch (stored.kind) {
    case StoredToken::Kind::Token:
      app_token_cache_set(stored.value);
      return stored.value;
    case StoredToken::Kind::Absent:
      // `cached` is not overwritten, so a token that a sign-in set during the read survives.
      s.loaded = true;
      return cached_copy();
    // `loaded` stays false, which is what permits a new read after the wait.
    case StoredToken::Kind::Error:
      break;
  }
  return cached_copy();
}

Result<void> app_token_forget() {
  std::lock_guard order(token_state().sign_in_mutex);
  // This also marks the cache as loaded, so if the delete fails, app_token_current does not read
  // the remaining entry back in during this run.
  app_token_cache_set(std::nullopt);
  TRY(keychain_entry().remove());
  return Ok();
}

Result<bool> app_token_forget_if_current(const std::string& token) {
  TokenState& s = token_state();
  std::lock_guard order(s.sign_in_mutex);
  if (s.loaded) {
    // Held for the comparison only: app_token_cache_set takes the same mutex, which is not
    // recursive.
    std::lock_guard lock(s.mutex);
    if (s.cached && *s.cached != token) return false;
  }
  app_token_cache_set(std::nullopt);
  TRY(keychain_entry().remove());
  return true;
}

Result<void> app_token_sign_in(const std::string& token) {
  std::lock_guard order(token_state().sign_in_mutex);
  app_token_cache_set(token);
  return keychain_entry().set(token);
}

}  // namespace qm::backend
