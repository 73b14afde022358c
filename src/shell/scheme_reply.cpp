/*
 * Answers a custom scheme's request with a stream, status and headers, and registers such schemes
 * with WebKit. Registration needs the core's web context to exist already; the handler then gets a
 * pointer to a weak reference as its data and has to lock it on each request.
 */
#include "shell/scheme_reply.h"

#include <libsoup/soup.h>

#include "shell/shell.h"
#include "shell/shell_core.h"

namespace qm::shell {

void scheme_reply_finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length,
                         const std::string& mime, int status,
                         const std::vector<std::pair<std::string, std::string>>& headers) {
  WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_content_type(reply, mime.c_str());
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(status), nullptr);
  // Headers are appended, not replaced, so a name listed twice in `headers` is sent twice.
  SoupMessageHeaders* sent = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_append(sent, name.c_str(), value.c_str());
  soup_message_headers_append(sent, "Access-Control-Allow-Origin", kAppOrigin);
  webkit_uri_scheme_response_set_http_headers(reply, sent);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
}

void scheme_register_secure(const std::shared_ptr<AppCore>& core, const char* scheme,
                            WebKitURISchemeRequestCallback handler) {
  WebKitWebContext* context = core->web_context;
  // A strong reference here would keep the core alive for as long as the context keeps the
  // handler. WebKit calls the deleter when it drops the registration.
  auto* weak = new std::weak_ptr<AppCore>(core);
  webkit_web_context_register_uri_scheme(context, scheme, handler, weak,
                                         +[](gpointer p) { delete static_cast<std::weak_ptr<AppCore>*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

}  // namespace qm::shell
