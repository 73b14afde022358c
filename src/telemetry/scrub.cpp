#include "telemetry/scrub.h"

#include <cstdlib>

#include "backend/config.h"
#include "util/utf8.h"
#include "util/text.h"

namespace qm::telemetry {
namespace {

constexpr std::string_view kRedacted = "<redacted>";
constexpr std::size_t kMinKeyTail = 16;

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string replace_all(std::string_view text, std::string_view needle, std::string_view with) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (true) {
    std::size_t hit = text.find(needle, at);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(at, hit - at));
    out.append(with);
    at = hit + needle.size();
  }
  out.append(text.substr(at));
  return out;
}

std::string scrub_home(std::string text) {
  for (const char* name : {"USERPROFILE", "HOME"}) {
    const char* value = std::getenv(name);
    if (!value || !*value || !utf8_valid(value)) continue;
    std::string folder = value;
    text = replace_all(text, folder, "~");
    std::string forward = folder;
    for (char& c : forward)
      if (c == '\\') c = '/';
    if (forward != folder) text = replace_all(text, forward, "~");
  }
  return text;
}

// Lines naming a credential header keep the header and lose its value.
std::string scrub_header_lines(std::string_view text) {
  static constexpr std::string_view kMarkers[] = {"x-api-key:", "authorization:", "x-app-token:"};
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string lower = to_lower_ascii(line);
    bool cut = false;
    for (std::string_view marker : kMarkers) {
      std::size_t hit = lower.find(marker);
      if (hit == std::string::npos) continue;
      out.append(line.substr(0, hit + marker.size()));
      out.append(" ");
      out.append(kRedacted);
      cut = true;
      break;
    }
    if (!cut) out.append(line);
    if (end == std::string_view::npos) break;
    out.push_back('\n');
    start = end + 1;
  }
  return out;
}

// The end of a quoted value that starts after the opening quote at `from`.
std::size_t quoted_end(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] == '"') return i;
  }
  return text.size();
}

// "token=VALUE" in URLs, query strings and log fields (also "…_token=").
// `open_end` is set when a quoted value runs to the end of the text.
std::string scrub_token_params(std::string_view text, bool& open_end) {
  std::string lower = to_lower_ascii(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  constexpr std::string_view kParam = "token=";
  while (true) {
    std::size_t hit = lower.find(kParam, at);
    if (hit == std::string::npos) break;
    std::size_t value = hit + kParam.size();
    out.append(text.substr(at, value - at));
    std::size_t end = value;
    if (value < text.size() && text[value] == '"') {
      end = quoted_end(text, value + 1);
      if (end >= text.size()) open_end = true;
      out.push_back('"');
      if (end > value + 1) out.append(kRedacted);
      at = end;  // the closing quote is copied with the rest
      continue;
    }
    end = text.find_first_of("&# \t\r\n\"'<>;,)", value);
    if (end == std::string_view::npos) end = text.size();
    if (end > value) out.append(kRedacted);
    at = end;
  }
  out.append(text.substr(at));
  return out;
}

// JSON members named token, appToken or installToken with a string value,
// also where the JSON sits escaped inside another string (a logged body).
// A quote that nothing closes opens no key, and the scan goes on after it:
// a secret further on is still found. `open_end` is set when a value runs
// to the end of the text.
std::string scrub_token_members(std::string_view text, bool& open_end) {
  static constexpr std::string_view kNames[] = {"token", "apptoken", "installtoken"};
  auto skip_blanks = [&](std::size_t i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return i;
  };
  // Where the quote of the given form starts at `i`, its length; else 0.
  auto quote_at = [&](std::size_t i, bool escaped) -> std::size_t {
    if (escaped) return text.substr(i, 2) == "\\\"" ? 2 : 0;
    return i < text.size() && text[i] == '"' ? 1 : 0;
  };
  // The end of an escaped value: the \" that closes it once the outer
  // escapes are read (an escaped backslash may escape the inner quote).
  auto escaped_end = [&](std::size_t i) {
    bool inner_escape = false;
    while (i < text.size()) {
      bool pair = text[i] == '\\' && i + 1 < text.size();
      char c = pair ? text[i + 1] : text[i];
      if (inner_escape) inner_escape = false;
      else if (pair && c == '\\') inner_escape = true;
      else if (c == '"') return i;
      i += pair ? 2 : 1;
    }
    return text.size();
  };
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0, scan = 0;
  while (true) {
    std::size_t open = text.find('"', scan);
    if (open == std::string_view::npos) break;
    bool escaped = open > 0 && text[open - 1] == '\\';
    std::size_t key_start = open + 1;
    std::size_t key_end = escaped ? text.find("\\\"", key_start) : quoted_end(text, key_start);
    if (key_end == std::string_view::npos || key_end >= text.size()) {
      scan = key_start;
      continue;
    }
    std::string_view key = text.substr(key_start, key_end - key_start);
    bool named = false;
    for (std::string_view name : kNames) named = named || iequals_ascii(key, name);
    std::size_t after = skip_blanks(key_end + (escaped ? 2 : 1));
    if (!named || after >= text.size() || text[after] != ':') {
      scan = key_start;
      continue;
    }
    after = skip_blanks(after + 1);
    std::size_t quote = quote_at(after, escaped);
    if (quote == 0) {
      scan = after;
      continue;
    }
    std::size_t value_start = after + quote;
    std::size_t value_end = escaped ? escaped_end(value_start) : quoted_end(text, value_start);
    if (value_end >= text.size()) open_end = true;
    out.append(text.substr(at, value_start - at));
    out.append(kRedacted);
    at = value_end;
    scan = value_end + quote;
  }
  out.append(text.substr(at));
  return out;
}

std::string scrub_api_keys(std::string_view text, std::string_view prefix) {
  if (prefix.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0, scan = 0;
  while (true) {
    std::size_t hit = text.find(prefix, scan);
    if (hit == std::string_view::npos) break;
    std::size_t tail = hit + prefix.size();
    std::size_t end = tail;
    while (end < text.size() && is_key_char(text[end])) ++end;
    if (end - tail >= kMinKeyTail) {
      out.append(text.substr(at, tail - at));
      out.append(kRedacted);
      at = scan = end;
    } else {
      scan = tail;
    }
  }
  out.append(text.substr(at));
  return out;
}

// The five passes; `open_end` as the token passes set it.
std::string scrub_all(std::string_view text, std::string_view api_key_prefix, bool& open_end) {
  std::string out = scrub_home(std::string(text));
  out = scrub_header_lines(out);
  out = scrub_token_params(out, open_end);
  out = scrub_token_members(out, open_end);
  return scrub_api_keys(out, api_key_prefix);
}

// Whether the passes may scrub a text in pieces cut after a line feed: no
// home folder or key prefix they look for holds one.
bool cuttable_at_lines(std::string_view api_key_prefix) {
  if (api_key_prefix.find('\n') != std::string_view::npos) return false;
  for (const char* name : {"USERPROFILE", "HOME"}) {
    const char* value = std::getenv(name);
    if (value && std::string_view(value).find('\n') != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

std::string telemetry_scrub(std::string_view text, std::string_view api_key_prefix) {
  bool open_end = false;
  return scrub_all(text, api_key_prefix, open_end);
}

ScrubStream::ScrubStream(std::string api_key_prefix)
    : api_key_prefix_(std::move(api_key_prefix)), by_lines_(cuttable_at_lines(api_key_prefix_)) {}

void ScrubStream::feed(std::string_view piece, std::string& out) {
  pending_.append(piece);
  if (!by_lines_ || pending_.size() < retry_at_) return;
  const std::size_t cut = pending_.rfind('\n');
  if (cut == std::string::npos) return;
  bool open_end = false;
  std::string scrubbed = scrub_all(std::string_view(pending_).substr(0, cut + 1), api_key_prefix_, open_end);
  if (open_end) {
    // A value that the text after the cut may still close: wait for more,
    // and for twice as much before trying again.
    retry_at_ = pending_.size() * 2;
    return;
  }
  out += scrubbed;
  pending_.erase(0, cut + 1);
  retry_at_ = 0;
}

void ScrubStream::finish(std::string& out) {
  out += telemetry_scrub(pending_, api_key_prefix_);
  pending_.clear();
}

std::string scrub_api_key_prefix() { return backend::backend_api_key().substr(0, 3); }

std::string telemetry_scrub(std::string_view text) { return telemetry_scrub(text, scrub_api_key_prefix()); }

}  // namespace qm::telemetry
