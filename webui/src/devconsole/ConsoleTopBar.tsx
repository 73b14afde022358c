// The reader status bar: attached or not, the build and entity count, the
// reader's internals on demand, and the two reader actions.
import { useState } from "react";

import type { ReaderStatus } from "../services/types";
import type { ReaderGlobal } from "../services/types/console";
import { CopyButton } from "./CopyButton";
import { hexAddress } from "./format";

function GlobalChip({ global }: { global: ReaderGlobal }) {
  const present = global.address !== undefined && global.address !== null && global.address !== "";
  const state = global.resolved ? "ok" : present ? "warn" : "bad";
  const text = global.resolved
    ? `${global.name}: ${hexAddress(global.address)}`
    : present
      ? `${global.name}: ${hexAddress(global.address)}?`
      : `${global.name}: not found`;
  return (
    <span className={`dc-chip dc-chip--${state}`} title={global.note ?? undefined}>
      {text}
    </span>
  );
}

function Legend({ onClose }: { onClose: () => void }) {
  return (
    <div className="dc-legend" onClick={onClose} role="dialog" aria-label="Base globals">
      <div className="dc-legend__title">Base globals (signature-scanned in client.dll)</div>
      <p>
        The reader locates three base pointers by byte-pattern at attach: the entity system, schema system, and
        entity-identity list. Everything else is walked from these.
      </p>
      <div>
        <span className="dc-chip dc-chip--ok">resolved</span> pointer found &amp; dereferenced — healthy.
      </div>
      <div>
        <span className="dc-chip dc-chip--warn">addr?</span> signature matched but the pointer didn't validate —
        likely a patch.
      </div>
      <div>
        <span className="dc-chip dc-chip--bad">not found</span> signature not found — reader can't attach; follow the
        update runbook.
      </div>
    </div>
  );
}

export interface ConsoleTopBarProps {
  status: ReaderStatus | null;
  logCount: number;
  onReconnect: () => void;
  onWalkNow: () => void;
  onToggleDrawer: () => void;
}

export function ConsoleTopBar({ status, logCount, onReconnect, onWalkNow, onToggleDrawer }: ConsoleTopBarProps) {
  const [details, setDetails] = useState(false);
  const [legend, setLegend] = useState(false);
  const attached = Boolean(status?.attached);
  const hasBuild = status?.build_id !== undefined && status?.build_id !== null && status?.build_id !== "";
  const base = hexAddress(status?.client_base);
  const size = Number(status?.client_size);
  return (
    <div className="dc-topbar">
      <div className="dc-topbar__row">
        <span className={`dc-dot ${attached ? "dc-dot--on" : "dc-dot--off"}`} />
        <span className="dc-topbar__state">{attached ? "ATTACHED" : "DETACHED"}</span>
        {hasBuild ? <span className="dc-muted">build {String(status?.build_id)}</span> : null}
        {attached ? <span className="dc-muted">{status?.entity_count ?? 0} entities</span> : null}
        <button type="button" className="dc-link" title="Show reader internals" onClick={() => setDetails((d) => !d)}>
          {details ? "▾" : "▸"} details
        </button>
        <span className="dc-spacer" />
        <button type="button" className="dc-button" onClick={onReconnect}>
          Reconnect
        </button>
        <button type="button" className="dc-button" onClick={onWalkNow}>
          Walk now
        </button>
        <button
          type="button"
          className="dc-button dc-button--primary"
          title="Toggle the console (logs / walk report / recorder)"
          onClick={onToggleDrawer}
        >
          Console{logCount > 0 ? ` (${logCount})` : ""}
        </button>
      </div>
      {details ? (
        <div className="dc-topbar__row dc-topbar__details">
          {status?.pid !== undefined && status?.pid !== null ? <span>pid {status.pid}</span> : null}
          <span>
            client.dll <code>{base}</code> <CopyButton value={base} />
          </span>
          {status?.client_size !== undefined && status?.client_size !== null && Number.isFinite(size) ? (
            <span>{(size / 1048576).toFixed(1)} MB</span>
          ) : null}
          <span>schema {status?.schema_classes ?? 0}</span>
          {(status?.globals ?? []).map((global, index) => (
            <GlobalChip key={`${global.name}-${index}`} global={global} />
          ))}
          <span className="dc-legend-anchor">
            <button type="button" className="dc-button dc-button--small" title="What are these?" onClick={() => setLegend((l) => !l)}>
              ?
            </button>
            {legend ? <Legend onClose={() => setLegend(false)} /> : null}
          </span>
          {status?.last_error ? <span className="dc-chip dc-chip--bad">err: {status.last_error}</span> : null}
        </div>
      ) : null}
    </div>
  );
}
