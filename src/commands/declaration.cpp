/*
 * Gives the table's word for how a command is declared, by a plain switch.
 */
#include "commands/declaration.h"

namespace qm::commands {

std::string_view declared_name(Declared declared) {
  switch (declared) {
    case Declared::Sync: return "sync";
    case Declared::Async: return "async";
    case Declared::Inline: return "inline";
  }
  return "sync";
}

}  // namespace qm::commands
