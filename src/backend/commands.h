#pragma once
// The interface's commands of the backend client: the HTTP bridge and the
// sign-in.
#include "commands/dispatcher.h"

namespace qm::backend {

// http_get, http_post, quillmarsh_get, quillmarsh_post, auth_login,
// auth_status, auth_logout.
void register_backend_commands(commands::CommandTable& table);

}  // namespace qm::backend
