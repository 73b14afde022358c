/*
 * Picks the links out of the command line, hands them to a handler as a JSON array, and registers
 * the program's launch command for a scheme.
 */
#include "shell/deep_link.h"

#include "platform/installation.h"
#include "platform/url_scheme.h"

namespace qm::shell {

std::vector<std::string> deep_links_in(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
  std::vector<std::string> links;
  // The first argument is the program itself.
  for (std::size_t i = 1; i < args.size(); ++i) {
    for (const auto& scheme : schemes) {
      if (args[i].starts_with(scheme + "://")) {
        links.push_back(args[i]);
        // One match is enough; a scheme listed twice must not deliver the link twice.
        break;
      }
    }
  }
  return links;
}

void deep_link_on_open_url(const AppHandle& app, const std::vector<std::string>& schemes, OpenUrlHandler handler) {
  if (!handler) return;
  auto links = deep_links_in(app.args(), schemes);
  // Without links the handler is not called at all, rather than called with an empty array.
  if (links.empty()) return;
  Json urls = Json::array();
  for (auto& link : links) urls.push_back(std::move(link));
  handler(urls);
}

Result<void> deep_link_register(std::string_view scheme) {
  return platform::url_scheme_register(scheme, platform::launch_command());
}

}  // namespace qm::shell
