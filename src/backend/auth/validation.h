#pragma once
// Whether the stored sign-in still holds, the quiet revalidation after a
// refused quest claim, and sign-out.
#include <string>

#include "backend/auth/auth_state.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::backend {

// The AuthState for the interface's `auth_status` (blocking: it asks the
// backend).
AuthState auth_status(const AuthStateSink& sink);

// POST /auth/token/validate with the token; the reply or the error text.
Result<std::string> auth_validate_job(const std::string& app_token);

// Body of the thread the quest claim starts after an HTTP 401.
void auth_revalidate_thread(const AuthStateSink& sink);

// Signs out. The session is signed out either way; the error says that the
// stored token could not be removed.
Result<void> auth_logout(const AuthStateSink& sink);

}  // namespace qm::backend
