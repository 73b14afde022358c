#pragma once
// The twelve `lfg_` commands: each hands one message to the "lfg-ws"
// worker, switches it on or off, or copies its last document. None waits
// for the network; the outcome arrives with a later `lfg` event.
#include "commands/dispatcher.h"

namespace qm::lfg {

void register_lfg_commands(commands::CommandTable& table);

}  // namespace qm::lfg
