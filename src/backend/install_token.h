#pragma once
// The anonymous install token: in the credential store, mirrored in the
// settings table of app.db (for sessions whose credential store is
// unusable), and held in memory once loaded. Authenticated requests send it
// as "Authorization: Bearer <token>".
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::backend {

// The token of this run; the first call loads it (credential store first,
// then the mirror), later calls only copy it.
std::optional<std::string> install_token_current();

// Puts a newly registered token in place for the rest of the run.
void install_token_replace(std::optional<std::string> token);

// What a start-up load finds: a non-empty credential-store secret (copied
// into an empty mirror), else the mirror's non-empty value.
std::optional<std::string> install_token_load();

// The mirror row, read and written through short-lived connections of
// their own beside the application's store connection.
std::optional<std::string> install_token_mirror_read();
Result<void> install_token_mirror_write(std::string_view token);

}  // namespace qm::backend
