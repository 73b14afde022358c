#pragma once
// Where sign-in callbacks from deep links go. The token exchange belongs to
// the backend client; until it is part of the program a callback is only
// acknowledged (its query is never logged, it can hold a token).
#include <string>

#include "shell/app_handle.h"
#include "util/json.h"

namespace qm::app {

// The query of a "quillmarsh-desktop://...?..." link (the text after its
// first "?").
void sign_in_callback(const shell::AppHandle& app, const std::string& query);

// The deep-link facility's handler: every URL's query goes to the sign-in
// callback, then the main window is shown.
void deep_link_open_url(const shell::AppHandle& app, const Json& urls);

}  // namespace qm::app
