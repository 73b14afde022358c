#pragma once
// The deep-link facility: this program opens the links of its URL schemes.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell_interface/app_handle.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::shell {

// Called with a JSON array of the URLs opened with this program.
using OpenUrlHandler = std::function<void(const Json& urls)>;

// Installs the handler. Links of `schemes` that this launch was started
// with are delivered to it at once; links opened later arrive as launches
// that the single-instance facility hands over.
void deep_link_on_open_url(const AppHandle& app, const std::vector<std::string>& schemes, OpenUrlHandler handler);

// The arguments that are links of one of `schemes` ("<scheme>://...").
std::vector<std::string> deep_links_in(const std::vector<std::string>& args, const std::vector<std::string>& schemes);

// Makes this program the desktop's handler of `scheme`.
Result<void> deep_link_register(std::string_view scheme);

}  // namespace qm::shell
