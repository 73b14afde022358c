/*
 * Registers system_check, which takes no arguments and builds a new syscheck_report on each call,
 * under the application-shell owner, and points two further command names at it.
 */
#include "syscheck/commands.h"

#include "commands/owners.h"
#include "commands/subsystem.h"
#include "syscheck/syscheck.h"

namespace qm::syscheck {

void register_syscheck_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem application(table, commands::owners::kApplicationShell);
  application.command(
      {"system_check", Declared::Sync, Mode::Sync},
      [](commands::CommandContext&, commands::NoArgs) -> Result<SyscheckReport> { return syscheck_report(); });
  application.alias("ptrace_fix", "system_check");
  application.alias("recording_fix", "system_check");
}

}  // namespace qm::syscheck
