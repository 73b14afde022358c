/*
 * Passes addresses and paths straight to the platform opener and turns a failed result into a
 * warning, which carries the opener's error text and adds no address or path.
 */
#include "app/openers.h"

#include "diag/log.h"
#include "platform/opener.h"

namespace qm::app {
namespace {
constexpr std::string_view kTarget = QM_TARGET("backend::auth");
}  // namespace

void open_url_in_browser(const shell::AppHandle& app, std::string_view url) {
  if (auto opened = platform::open_url(url); !opened) log::warn(kTarget, "opener: failed to open url: {}", opened.error());
}

void open_path_in_shell(const std::filesystem::path& path) {
  if (auto opened = platform::open_path(path); !opened)
    log::warn(kTarget, "opener: failed to open path: {}", opened.error());
}

}  // namespace qm::app
