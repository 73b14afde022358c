#pragma once
// What the program's own URI schemes share: how a reply goes back to the
// web view (readable by the app's origin only) and how a scheme is made
// known as secure.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qm::shell {

struct AppCore;

// Finishes `request` with `stream`, of which the reply takes its own reference.
void scheme_reply_finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length,
                         const std::string& mime, int status,
                         const std::vector<std::pair<std::string, std::string>>& headers);

// Registers `handler` for `scheme`, holding `core` weakly, as a secure,
// CORS-enabled scheme.
void scheme_register_secure(const std::shared_ptr<AppCore>& core, const char* scheme,
                            WebKitURISchemeRequestCallback handler);

}  // namespace qm::shell
