#pragma once
// The metadata-cache commands of the interface. They read files, so they
// run off the main thread.
#include "commands/dispatcher.h"

namespace qm::reader {

// cache_match_list, cache_shared_objects, get_match_bundle.
void register_metadata_cache_commands(commands::CommandTable& table);

}  // namespace qm::reader
