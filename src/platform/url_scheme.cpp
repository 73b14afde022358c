/*
 * Reads the scheme of a URL and makes this program the desktop's handler for a scheme. Registering
 * writes a desktop entry that names both, then has xdg-mime make that entry the default. The entry
 * is written first because the default refers to it by file name. When both are already in place,
 * nothing is written and no helper is started.
 */
#include "platform/url_scheme.h"

#include <cctype>
#include <sstream>

#include <fmt/format.h>

#include "platform/data_dir.h"
#include "platform/desktop_entry.h"
#include "platform/file_io.h"
#include "platform/spawn.h"
#include "util/text.h"

namespace qm::platform {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Stricter than url_scheme: capitals are refused, not lowered, because the scheme goes unchanged
// into a file name and a MIME type. No slash passes, so it cannot add a folder to the entry's
// path.
bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !std::islower(static_cast<unsigned char>(scheme.front()))) return false;
  for (char c : scheme)
    if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '+' &&
        c != '-' && c != '.')
      return false;
  return true;
}

// Compares whole lines, so a default that lists further entries after ours does not count as a
// match.
bool has_line(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  for (std::string each; std::getline(in, each);)
    if (each == line) return true;
  return false;
}

}  // namespace

// "MailTo:x" gives "mailto"; ":x", "/a:b" and a text without a colon give nothing.
std::optional<std::string> url_scheme(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  std::string_view scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return std::nullopt;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return to_lower_ascii(scheme);
}

bool is_web_url(std::string_view url) {
  auto scheme = url_scheme(url);
  // An optional without a value equals neither text, so a URL without a scheme is not a web URL.
  return scheme == "http" || scheme == "https";
}

fs::path url_scheme_entry_path(std::string_view scheme) {
  fs::path base = xdg_data_home();
  // Joining onto an empty base would give a path relative to the working folder, so empty is
  // passed on for the caller to test.
  if (base.empty()) return {};
  return base / "applications" / fmt::format("{}-{}.desktop", kAppIdentifier, scheme);
}

Result<void> url_scheme_register(std::string_view scheme, const fs::path& program) {
  if (!valid_scheme(scheme)) return Errf("not a URL scheme: {}", scheme);
  fs::path path = url_scheme_entry_path(scheme);
  if (path.empty()) return Err("no data folder (HOME is not set)");
  if (program.empty()) return Err("the program's own path is unknown");
  // The launcher replaces the field code %u with the URL being opened.
  std::string exec = TRY(desktop_exec_line({program.string()}, {"%u"}));
  std::string mime = fmt::format("x-scheme-handler/{}", scheme);
  std::vector<std::pair<std::string, std::string>> entries{{"Type", "Application"},
                                                           {"Name", "Quillmarsh Rarivuzaz"},
                                                           {"Exec", exec},
                                                           {"Terminal", "false"},
                                                           {"NoDisplay", "true"},
                                                           {"MimeType", mime + ";"}};
  // Every start registers again (another program may have taken the
  // scheme), but an entry and a default that are already ours cost nothing.
  std::string default_line = fmt::format("{}={}", mime, path.filename().string());
  // The entry's text holds the program's path, so a program that has moved is registered anew. An
  // unreadable mimeapps.list is taken as empty: the line is missing and registration runs in full.
  if (read_text_file(path) == desktop_entry_text(entries) &&
      has_line(read_text_file(xdg_config_home() / "mimeapps.list").value_or(""), default_line))
    return {};
  TRY(desktop_entry_write(path, entries));
  int status = TRY(spawn_and_wait({"xdg-mime", "default", path.filename().string(), mime}, 10s));
  if (status != 0) return Errf("xdg-mime exited with status {}", status);
  return {};
}

}  // namespace qm::platform
