#include "commands/command_listing.h"

#include <algorithm>

namespace qm::commands {

Result<std::vector<ListedCommand>> command_listing(const CommandTable& table) {
  std::vector<ListedCommand> listed;
  for (const CommandRow& row : command_rows()) {
    const CommandEntry* entry = table.find(row.name);
    if (!entry) return Errf("the command {} has no body", row.name);
    listed.push_back({std::string(row.name), row.owner, row.declared, row.mode, row.states, &args_of(table, row), entry});
  }
  for (const std::string& name : table.names()) {
    const CommandEntry* entry = table.find(name);
    if (!entry->declaration || find_row(name)) continue;
    const CommandDeclaration& declared = *entry->declaration;
    listed.push_back({name, declared.owner, declared.declared, entry->mode, declared.states, &entry->args, entry});
  }
  std::ranges::sort(listed, {}, &ListedCommand::name);
  return listed;
}

std::vector<EventRow> event_listing(const CommandTable& table, std::span<const EventRow> listed) {
  std::vector<EventRow> events(table.events().begin(), table.events().end());
  events.insert(events.end(), listed.begin(), listed.end());
  std::ranges::stable_sort(events, {}, &EventRow::name);
  return events;
}

}  // namespace qm::commands
