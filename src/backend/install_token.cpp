#include "backend/install_token.h"

#include <mutex>
#include <system_error>

#include "backend/auth/keychain.h"
#include "platform/data_dir.h"
#include "store/db.h"
#include "store/settings.h"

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
  std::call_once(c.loaded, [&] {
    auto token = install_token_load();
    std::lock_guard lock(c.mutex);
    c.token = std::move(token);
  });
  return c;
}

std::filesystem::path mirror_path() { return platform::app_data_dir() / "app.db"; }

}  // namespace

std::optional<std::string> install_token_current() {
  Cell& c = loaded_cell();
  std::lock_guard lock(c.mutex);
  return c.token;
}

void install_token_replace(std::optional<std::string> token) {
  Cell& c = loaded_cell();
  std::lock_guard lock(c.mutex);
  c.token = std::move(token);
}

std::optional<std::string> install_token_load() {
  auto stored = install_token_entry().get();
  if (stored && *stored && !(*stored)->empty()) {
    if (!install_token_mirror_read()) (void)install_token_mirror_write(**stored);
    return **stored;
  }
  return install_token_mirror_read();
}

std::optional<std::string> install_token_mirror_read() {
  auto db = store::Connection::open(mirror_path());
  if (!db) return std::nullopt;
  store::db_tune_connection(*db);
  auto rows = db->query("SELECT value FROM settings WHERE key = ?1", {store::kInstallTokenMirrorKey},
                        store::Prepare::Fresh);
  if (!rows || rows->empty()) return std::nullopt;
  const std::string* value = (*rows)[0][0].text();
  if (!value || value->empty()) return std::nullopt;
  return *value;
}

Result<void> install_token_mirror_write(std::string_view token) {
  std::error_code ec;
  std::filesystem::create_directories(mirror_path().parent_path(), ec);
  store::Connection db = TRY(store::Connection::open(mirror_path()));
  store::db_tune_connection(db);
  TRY(db.exec_batch("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT);"));
  TRY(db.exec("INSERT INTO settings (key, value) VALUES (?1, ?2)\n"
              "         ON CONFLICT(key) DO UPDATE SET value = excluded.value",
              {store::kInstallTokenMirrorKey, token}, store::Prepare::Fresh));
  return Ok();
}

}  // namespace qm::backend
