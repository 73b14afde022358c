/*
 * Keeps the install token in memory and finds it at first use. The credential entry is the first
 * source and a row in the app database's settings table is the mirror; a token found only in the
 * entry is copied to the mirror. All access to the cached value goes through loaded_cell, which
 * runs the load once, and is then guarded by the cell's mutex.
 */
#include "backend/install_token.h"

#include <mutex>
#include <system_error>

#include "backend/auth/keychain.h"
#include "store/app_store.h"

namespace qm::backend {
namespace {

struct Cell {
  std::once_flag loaded;
  std::mutex mutex;
  std::optional<std::string> token;
};

Cell& cell() {
  static Cell* c = new Cell();
  return *c;
}

Cell& loaded_cell() {
  Cell& c = cell();
  // install_token_load must not call install_token_current or install_token_replace: that would
  // enter the same call_once again and block.
  std::call_once(c.loaded, [&] {
    auto token = install_token_load();
    std::lock_guard lock(c.mutex);
    c.token = std::move(token);
  });
  return c;
}

}  // namespace

std::optional<std::string> install_token_current() {
  Cell& c = loaded_cell();
  std::lock_guard lock(c.mutex);
  return c.token;
}

void install_token_replace(std::optional<std::string> token) {
  // Loads first even though the value is replaced, so a later first load cannot overwrite the new
  // token. Only the copy in memory changes here.
  Cell& c = loaded_cell();
  std::lock_guard lock(c.mutex);
  c.token = std::move(token);
}

std::optional<std::string> install_token_load() {
  auto stored = install_token_entry().get();
  // A failed read, a missing entry and an empty string all fall back to the mirror.
  if (stored && *stored && !(*stored)->empty()) {
    // Fills an empty mirror but leaves an existing value alone. A failed write is ignored, since
    // the token is already in hand.
    if (!install_token_mirror_read()) (void)install_token_mirror_write(**stored);
    return **stored;
  }
  return install_token_mirror_read();
}

std::optional<std::string> install_token_mirror_read() {
  auto db = store::Connection::open(store::app_db_path());
  if (!db) return std::nullopt;
  store::db_tune_connection(*db);
  auto value = store::settings_read(*db, store::kInstallTokenMirrorKey, store::Prepare::Fresh);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

Result<void> install_token_mirror_write(std::string_view token) {
  const std::filesystem::path path = store::app_db_path();
  std::error_code ec;
  // The error is not examined here; if the directory is missing, opening the database reports the
  // failure.
  std::filesystem::create_directories(path.parent_path(), ec);
  store::Connection db = TRY(store::Connection::open(path));
  store::db_tune_connection(db);
  // The database may be new, so the table is created before the write.
  TRY(db.exec_batch("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT);"));
  return store::settings_write(db, store::kInstallTokenMirrorKey, token, store::Prepare::Fresh);
}

}  // namespace qm::backend
