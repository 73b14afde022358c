#pragma once
// Every status change of the updater goes through here, so the status the
// interface last received is the one a status query answers.
#include <string>

#include "updater/host.h"
#include "updater/status.h"

namespace qm::updater {

// Stores the status (when the state is registered) and emits it as
// "update_status". Two threads publishing at once cannot leave the
// interface on an older status than the stored one: a status stored before
// one that was already emitted is not sent.
void update_status_emit(const UpdaterHost& host, UpdateStatus status);

// Logs "updater: {message}" at WARN, publishes "error" with the message and
// gives the message back for the caller to end with.
std::string update_status_fail(const UpdaterHost& host, std::string message);

}  // namespace qm::updater
