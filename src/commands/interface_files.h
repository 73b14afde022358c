#pragma once
// The interface's side of the command and event tables, written from the
// program's own declarations: command-table.json, and the TypeScript files
// the interface keeps under webui/src/services/generated/ (the records'
// types, the command map with each command's argument and reply types, one
// wrapper per command, the event names with their payload types). The
// build writes them beside command-table.json; the interface's tests check
// that the committed copies are the same text.
#include <filesystem>
#include <map>
#include <span>
#include <string>

#include "commands/command_listing.h"
#include "commands/event_rows.h"
#include "util/result.h"

namespace qm::commands {

// File name (relative to the output folder) to its text: "command-table.json"
// and "interface/<name>.ts", the latter committed as
// webui/src/services/generated/<name>.ts.
using InterfaceFiles = std::map<std::string, std::string>;

// The commands and events `table`'s registrations declare. Fails when two
// records of one name have different tables, or a command of `table` was
// registered without a declaration.
Result<InterfaceFiles> interface_files(const CommandTable& table);

Result<void> write_interface_files(const InterfaceFiles& files, const std::filesystem::path& folder);

}  // namespace qm::commands
