/*
 * Passes a URL or a local path to the platform opener and turns a failure into a warning in the
 * log, since neither entry point returns a result. A path is first made absolute and must exist; a
 * URL goes through as given.
 */
#include "backend/opener.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "diag/log.h"
#include "platform/opener.h"

namespace qm::backend {
namespace {

constexpr std::string_view kTarget = QM_TARGET("backend::auth");

// The address itself is never logged: sign-in addresses carry a port that
// waits for a token, and others may carry their own secrets.
void open_or_warn(std::string_view target, std::string_view failure_prefix) {
  std::string prefix(failure_prefix);
  // The callback owns its copy of the prefix, so it stays valid even if it is called after this
  // function has returned.
  auto report = [prefix](std::string error) { log::warn(kTarget, "{}{}", prefix, error); };
  if (auto opened = platform::open_with_desktop(target, report); !opened) report(opened.error());
}

}  // namespace

void open_url_in_browser(const shell::AppHandle&, std::string_view url) {
  open_or_warn(url, "opener: failed to open url: ");
}

void open_path_in_shell(const shell::AppHandle&, std::string_view path) {
  constexpr std::string_view kPrefix = "opener: failed to open path: ";
  // A view can hold a NUL, but system calls take NUL-terminated paths and would stop there, naming
  // a different file.
  if (path.find('\0') != std::string_view::npos) {
    log::warn(kTarget, "{}the path contains a NUL character", kPrefix);
    return;
  }
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) {
    log::warn(kTarget, "{}{}", kPrefix, ec.message());
    return;
  }
  // A failed lookup also lands here with ec set; a path that is merely missing leaves ec clear and
  // gets the fixed text.
  if (!std::filesystem::exists(absolute, ec)) {
    log::warn(kTarget, "{}{}", kPrefix, ec ? ec.message() : "No such file or directory");
    return;
  }
  open_or_warn(absolute.string(), kPrefix);
}

}  // namespace qm::backend
