#include "syscheck/commands.h"

#include "syscheck/syscheck.h"

namespace qm::syscheck {

void register_syscheck_commands(commands::CommandTable& table) {
  table.sync("system_check", [](commands::CommandContext&) -> Result<Json> { return syscheck_report().to_json(); });
  table.alias("ptrace_fix", "system_check");
  table.alias("recording_fix", "system_check");
}

}  // namespace qm::syscheck
