#pragma once
// Hands a web address or a file-system path to the desktop's default
// handler. xdg-open is started with an argument vector and no shell, so no
// character of the text can turn into a command. Fire and forget: what went
// wrong reaches a report callback, never the caller.
#include <functional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::platform {

// Why something could not be opened, for the caller to log.
using OpenFailure = std::function<void(std::string why)>;

// Starts "xdg-open <target>" and returns once it runs (or could not be
// started: the error says why). The opener itself may still fail later, for
// instance when no handler exists for the scheme; `on_failure` then runs with
// a description, on a thread of its own.
Result<void> open_with_desktop(std::string_view target, OpenFailure on_failure);

// Opens `target`, or tells `report` why not: at once when the opener could
// not start, later (on the opener's waiting thread) when it failed.
void open_or_report(std::string_view target, OpenFailure report);

// An address for the browser, with no check of its scheme; callers that need
// one make it first. `report` gets "opener: failed to open url: {why}"; the
// address itself never does (a sign-in address carries a port that waits for
// a token, and others may carry secrets of their own).
void open_url_in_browser(std::string_view url, OpenFailure report);

// A file or folder for the file manager, made absolute and checked to exist
// first. `report` gets "opener: failed to open path: {why}".
void open_path_in_shell(std::string_view path, OpenFailure report);

}  // namespace qm::platform
