#include "syscheck/commands.h"

#include "syscheck/syscheck.h"

namespace qm::syscheck {

void register_syscheck_commands(commands::CommandTable& table) {
  table.sync("system_check", [](commands::CommandContext&, commands::NoArgs) -> Result<SyscheckReport> {
    return syscheck_report();
  });
  table.alias("ptrace_fix", "system_check");
  table.alias("recording_fix", "system_check");
}

}  // namespace qm::syscheck
