// The one setup problem the interface can show: the game's memory may not
// be read. The row says so; when the program names the narrow fix (the
// tracing capability on the program itself), it shows that command to copy,
// and the system-wide tracing switch only after it, as the last resort.
import { useState } from "react";

import { useCopied } from "../components/useCopied";
import { systemCheck, type SyscheckReport } from "../services/commands";
import { useStandingEffect } from "../services/useStandingEffect";

export const SYSCHECK_INTERVAL_MS = 60000;

// What the system's package chose when it was installed (the report's
// `packageGrant`), said before the command that changes it.
const PACKAGE_GRANT_TEXTS: Record<string, string> = {
  declined:
    "When the companion was installed, it was not allowed to read the game. To allow it, run this command, answer Yes, then restart the companion:",
  otherGroup:
    "It was allowed to read the game for the members of a group, and you are not one yet. Join the group with this command, then log out and in again:",
  granted: "It may read the game when it is started from its menu entry or with this command:",
};

export interface AccessFix {
  command: string;
  lastResort: string | null;
}

// The report's `manualFix` is a shell snippet: its commands first, then the
// system-wide switch commented out under a comment that says what it costs.
export function accessFixOf(manualFix: unknown): AccessFix | null {
  if (typeof manualFix !== "string") return null;
  const lines = manualFix.split("\n").map((line) => line.trim()).filter(Boolean);
  const command = lines.filter((line) => !line.startsWith("#")).join("\n");
  if (command === "") return null;
  const commented = lines.filter((line) => line.startsWith("# sudo ")).map((line) => line.slice(2));
  return { command, lastResort: commented.length > 0 ? commented.join("\n") : null };
}

function CopyableCommand({ text, label }: { text: string; label: string }) {
  const [copied, copy] = useCopied();
  return (
    <div className="setup-banner__command">
      <code>{text}</code>
      <button type="button" className="setup-banner__copy" aria-label={label} onClick={() => copy(text)}>
        {copied ? "Copied" : "Copy"}
      </button>
    </div>
  );
}

export function SetupBanner() {
  const [report, setReport] = useState<SyscheckReport | null>(null);
  useStandingEffect((run) => {
    const check = () =>
      systemCheck().then(
        run.keep((next: SyscheckReport | null) => {
          if (next && typeof next === "object") setReport(next);
        }),
        () => {},
      );
    check();
    const timer = setInterval(check, SYSCHECK_INTERVAL_MS);
    return () => clearInterval(timer);
  }, []);

  if (!report?.gameAccessDenied) return null;
  const fix = accessFixOf(report.manualFix);
  const packaged = report.ptraceBlocked ? PACKAGE_GRANT_TEXTS[report.packageGrant ?? ""] : undefined;
  return (
    <div className="setup-banner" role="alert">
      {packaged ? (
        <p className="setup-banner__text">
          <strong>The companion may not read the game.</strong>{" "}
          This system lets programs read only the processes they start themselves, so live stats, match tracking and
          clips stay empty. {packaged}
        </p>
      ) : (
        <p className="setup-banner__text">
          <strong>Deadlock is running as administrator.</strong>{" "}
          The companion cannot read the game while it runs elevated, so live stats, match tracking and clips stay empty.
          Close the companion and run it as administrator, or launch Deadlock without administrator rights.
        </p>
      )}
      {fix && (
        <>
          {!packaged && (
            <p className="setup-banner__text">
              If Deadlock runs as you, allow the companion alone to read it with this command, then restart the companion:
            </p>
          )}
          <CopyableCommand text={fix.command} label="Copy the command" />
          {fix.lastResort && (
            <>
              <p className="setup-banner__text setup-banner__text--last">
                Only if that is not possible, as a last resort: this switch allows it for the whole system, so any program
                you run may then read the memory of your others.
              </p>
              <CopyableCommand text={fix.lastResort} label="Copy the last-resort command" />
            </>
          )}
        </>
      )}
    </div>
  );
}
