/*
 * Splits an absolute URL with GLib's parser and copies out its scheme and fragment.
 */
#include "platform/url_parse.h"

#include <glib.h>

#include <algorithm>

namespace qm::platform {

Result<ParsedUrl> url_parse(std::string_view url) {
  std::string text(url);
  GError* error = nullptr;
  // Fragments stay as written: the markers pages set are compared exactly.
  GUri* parsed = g_uri_parse(text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED_FRAGMENT), &error);
  if (parsed == nullptr) {
    std::string message = error ? error->message : "not a URL";
    if (error) g_error_free(error);
    return Err(message);
  }
  ParsedUrl out;
  out.scheme = g_uri_get_scheme(parsed);
  // The lambda takes an unsigned char because tolower is undefined for negative values other than
  // EOF.
  std::transform(out.scheme.begin(), out.scheme.end(), out.scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Null means the URL has no fragment, and the field then stays unset. The strings belong to the
  // parsed object, so they are copied before it is released.
  if (const char* fragment = g_uri_get_fragment(parsed)) out.fragment = fragment;
  g_uri_unref(parsed);
  return out;
}

}  // namespace qm::platform
