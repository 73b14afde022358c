#pragma once
// The ingest's declaration: the commands of the match-ingestion page, its
// ingest and retry buttons, and the events the page listens to.
#include "commands/dispatcher.h"

namespace qm::ingest {

void register_ingest_commands(commands::CommandTable& table);

}  // namespace qm::ingest
