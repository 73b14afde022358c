/*
 * Copies the table's registrations into name-sorted lists for the interface files.
 */
#include "commands/command_listing.h"

#include <algorithm>

namespace qm::commands {

Result<std::vector<ListedCommand>> command_listing(const CommandTable& table) {
  std::vector<ListedCommand> listed;
  for (const std::string& name : table.names()) {
    const CommandEntry* entry = table.find(name);
    if (!entry->declaration) return Errf("the command {} is registered without a declaration", name);
    const CommandDeclaration& declared = *entry->declaration;
    // Takes the name from the loop, as an alias shares its target's entry. `args` and `entry`
    // point into the table, so the list must not outlive it.
    listed.push_back({name, declared.owner, declared.declared, entry->mode, declared.states, &entry->args, entry});
  }
  std::ranges::sort(listed, {}, &ListedCommand::name);
  return listed;
}

std::vector<EventRow> event_listing(const CommandTable& table) {
  std::vector<EventRow> events(table.events().begin(), table.events().end());
  // Stable, so events of the same name keep the order they were registered in.
  std::ranges::stable_sort(events, {}, &EventRow::name);
  return events;
}

}  // namespace qm::commands
