// The one setup problem the interface can show: the game's memory may not
// be read. On Linux that is the kernel's tracing rule or a game run by
// another user.
import { useEffect, useState } from "react";

import { systemCheck, type SyscheckReport } from "../services/commands";

export const SYSCHECK_INTERVAL_MS = 60000;

export function SetupBanner() {
  const [report, setReport] = useState<SyscheckReport | null>(null);
  useEffect(() => {
    let alive = true;
    const check = () =>
      systemCheck().then(
        (next) => {
          if (alive && next && typeof next === "object") setReport(next);
        },
        () => {},
      );
    check();
    const timer = setInterval(check, SYSCHECK_INTERVAL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, []);

  if (!report?.gameAccessDenied) return null;
  return (
    <div className="setup-banner" role="alert">
      <strong>Deadlock cannot be read.</strong>{" "}
      The companion is not allowed to read the game's memory, so live stats, match tracking and clips stay empty. Run
      the companion as the same user that runs Steam, or allow process tracing for it (for example by setting
      kernel.yama.ptrace_scope to 0), then restart the game.
    </div>
  );
}
