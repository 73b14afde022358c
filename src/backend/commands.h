#pragma once
// The interface's commands of the backend client: the HTTP bridge and the
// sign-in.
#include "backend/auth/auth_state.h"
#include "backend/auth/sign_in_confirm.h"
#include "commands/dispatcher.h"
#include "shell_interface/app_handle.h"

namespace qm::backend {

// The sign-in's objects as the program manages them: the store, the
// `auth_state` event to every window, the main loop and the sign-in host
// the start-up placed (none before it did).
AuthStateSink auth_state_sink_of(const shell::AppHandle& app);
SignInWork sign_in_work_of(const shell::AppHandle& app);

// http_get, http_post, quillmarsh_get, quillmarsh_post, auth_login,
// auth_status, auth_logout.
void register_backend_commands(commands::CommandTable& table);

}  // namespace qm::backend
