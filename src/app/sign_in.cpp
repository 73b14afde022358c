/*
 * Passes the text after the first "?" of each deep-link URL to the callback step, which logs just
 * its size, then queues showing the main window, even when no URL had a query.
 */
#include "app/sign_in.h"

#include "app/main_window.h"
#include "diag/log.h"

namespace qm::app {

void sign_in_callback(const shell::AppHandle& app, const std::string& query) {
  log::debug(QM_TARGET("backend::auth"), "sign-in callback received ({} bytes of query)", query.size());
}

void deep_link_open_url(const shell::AppHandle& app, const Json& urls) {
  if (urls.is_array()) {
    for (const auto& url : urls) {
      // An entry that is not a string is skipped, because get_ref below needs one.
      if (!url.is_string()) continue;
      const std::string& text = url.get_ref<const std::string&>();
      if (auto question = text.find('?'); question != std::string::npos) sign_in_callback(app, text.substr(question + 1));
    }
  }
  (void)app.run_on_main([app] { (void)main_window_show_or_build(app); });
}

}  // namespace qm::app
