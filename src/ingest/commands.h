#pragma once
// The commands of the match-ingestion page and its ingest button.
#include "commands/dispatcher.h"

namespace qm::ingest {

void register_ingest_commands(commands::CommandTable& table);

}  // namespace qm::ingest
